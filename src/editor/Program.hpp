#pragma once

#include <functional>

class QApplication;

namespace pondril {

class App;
class Services;
class SpeechServices;

// The program entry after the application object is made: makes the App with its selection
// canvas, launches it on the first turn of the event loop and runs the loop. However the loop
// ends (the quit command, the last window closing, or SIGTERM, SIGHUP or SIGINT), the
// termination handler cancels dictation and saves before the App goes. `launched`, when set,
// runs right after the launch handler.
int runProgram(QApplication& application, Services& services, SpeechServices& speech,
               const std::function<void(App&)>& launched = {});

} // namespace pondril
