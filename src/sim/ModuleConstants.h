#pragma once

// Name of the event that ends the dispatch loop; any process may set it.
inline constexpr const char kQuitEventName[] = "{C3A95E12-7F4B-4D8E-A1B6-2E9F0C84D573}";
