#pragma once

class QMainWindow;

// Adds the page "Замена ФН" to the window's Сервис tab: its button opens the FN replacement
// dialog for the register the connection page names.
void addFnReplaceEntry(QMainWindow *window);
