// Identifiers of the executable's Windows resources, shared by the resource
// script and the code that uses them. Plain defines: the resource compiler
// reads this file too.
#pragma once

#define IDD_SETTINGS 110
#define IDC_SETTINGS_HOSTNAME 1000
#define IDC_SETTINGS_PORT 1001
#define IDC_SETTINGS_DEBUG 1002
#define IDC_SETTINGS_SHOW_MSG_NO_CONTROLLERS 1003
#define IDC_SETTINGS_EXIT_ON_CONNECT_ERROR 1004
// Ours beside the settings: the connection test and what it found.
#define IDC_SETTINGS_TEST 1005
#define IDC_SETTINGS_TEST_RESULT 1006
// Forgets every single radio's role on OK.
#define IDC_SETTINGS_RESET_RADIOS 1007
#define IDS_SOCKETS_INIT_FAILED 104
