// The names under which the controller link registers its window messages.
// Other programs on the machine may register the same names to watch the
// link, so the spelling (including the one "::") must never change.
#pragma once

namespace zelnora::message_names {

inline constexpr char kSocketConnected[] = "CZelnoraEthernetSocket:SocketConnected";
inline constexpr char kSocketClosed[] = "CZelnoraEthernetSocket:SocketClosed";
inline constexpr char kStateNotification[] = "CZelnoraEthernetSocket::StateNotification";
inline constexpr char kSwitchNotification[] = "CZelnoraEthernetSocket:SwitchNotification";
inline constexpr char kEncoderNotification[] = "CZelnoraEthernetSocket:EncoderNotification";
inline constexpr char kAnalogNotification[] = "CZelnoraEthernetSocket:AnalogNotification";
inline constexpr char kPwmNotification[] = "CZelnoraEthernetSocket:PWMNotification";

}  // namespace zelnora::message_names
