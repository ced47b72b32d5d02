// The settings dialog's Test: a trial connection to the typed host and port,
// or, for the controller the program is connected to, its boards as the link
// knows them.
#pragma once
#include <string>

#include "log/ModuleLog.h"
#include "sim/ControllerLink.h"
#include "ui/ui.h"

// `liveHost` and `livePort` are the link's; they change only after the
// dialog. `log` and `link` outlive the dialog. Runs on the dialog's thread.
dialogs::ConnectionTest MakeControllerTest(CModuleLog& log, const CControllerLink& link, const std::string& liveHost,
                                           int livePort);
// The same without a link of our own (a -Settings run): always a trial
// connection. A controller that serves a running instance may then drop that
// instance's link, which recovers by itself.
dialogs::ConnectionTest MakeControllerTest(CModuleLog& log);
