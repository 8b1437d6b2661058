#pragma once

// Translation between a flow-control combo index (UI id: 0 None, 1 Software)
// and the flow-control id of the COM transport and the KKT (0 none, 1 hardware,
// 2 software). Unknown input is logged and raised as a runtime error.
int rs232_flowControl_get_kktId_by_uiId(int uiId);
int rs232_flowControl_get_uiId_by_kktId(int kktId);
