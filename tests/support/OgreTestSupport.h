#pragma once

// Starts headless Ogre once for the whole test program, on first call; it is shut down
// after the last test.
void EnsureOgreStarted();
