#pragma once

class Framework;

// The one process-wide framework pointer. The plug-in entry sets it; logging and
// the profiler read it and work while it is still null.
Framework* FrameworkInstance();
void SetFrameworkInstance(Framework* framework);
