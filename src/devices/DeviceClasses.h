// The radio panel device classes and their factories.
#pragma once
#include <memory>
#include <vector>

#include "devices/SimConnectDeviceFactory.h"

// Factories in the order they are asked: single radio, transponder, multi-COM.
std::vector<std::unique_ptr<ISimConnectDeviceFactory>> CreateRadioFactories();
