#pragma once

namespace timeservice {

// SIGTERM and SIGINT end the event loop normally, so that the data file is closed.
void quitOnTerminationSignals();

} // namespace timeservice
