#pragma once

#include "commands.h"
#include "terminal.h"

// The page operations of the window brought to quorvan-cli: receipts and corrections from
// JSON documents, registration, FN close, reports, non-fiscal documents, the cash drawer, the
// customer display and the settings of one kind.
int runReceipt(const CommandContext &context);
int runCorrection(const CommandContext &context);
int runRegistration(const CommandContext &context);
int runRegister(const CommandContext &context);
int runFnClose(const CommandContext &context);
int runFnReplace(const CommandContext &context);
int runOfdConfirmation(const CommandContext &context);
int runDocument(const CommandContext &context);
int runRegistrationReport(const CommandContext &context);
int runRepeatLast(const CommandContext &context);
int runText(const CommandContext &context);
int runDrawer(const CommandContext &context);
int runDisplay(const CommandContext &context);
int runSettingsGet(const CommandContext &context);
int runSettingsSet(const CommandContext &context);

// The settings kinds by name ("network") or number ("1"); -1 for neither.
int settingsKindFromText(const QString &text);
QStringList settingsKindNames();
