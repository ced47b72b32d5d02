// Integer types, handles and result codes in the shapes the system's code was
// written for: DWORD, HRESULT, BOOL, HANDLE, HWND, S_OK, E_FAIL,
// E_INVALIDARG, TRUE, FALSE, FAILED, SUCCEEDED. On Windows they are the
// platform's own; elsewhere ours, with the same sizes and values. CMake puts
// the target's folder (target_posix/ or target_win32/) on the include path.
#pragma once
#include "win_types_target.h"
