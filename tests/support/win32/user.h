// The user of a Windows build's tests: the real message boxes and dialogs that the library opens on the
// test thread, and the message boxes of its other threads, are seen, recorded and answered by the driver in
// use (the script driver of tvtest::User()).
#pragma once

namespace tvtest::win32 {

// Hooks the calling thread: from now on each box and modal dialog it opens waits for the driver.
void StartUser();

} // namespace tvtest::win32
