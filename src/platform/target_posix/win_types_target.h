// The Windows types and result codes, for a target without Windows headers.
#pragma once
#include <cstdint>

using DWORD = std::uint32_t;
using HRESULT = std::int32_t;
using BOOL = int;
using HANDLE = void*;
using HWND = void*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

inline bool FAILED(HRESULT hr) { return hr < 0; }
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
