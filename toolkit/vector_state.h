// The processor's vector registers as plain SSE code needs them.
#pragma once

namespace toolkit {

// Marks the upper halves of the thread's 256-bit vector registers as unused. Code that leaves them
// in use makes every later SSE instruction of the thread wait on them: after the GUI application
// object was made, plain double arithmetic ran about ten times slower until this was done. Code built
// for 256-bit vectors clears them itself; this is for the places after foreign code. Costs a cycle;
// does nothing on processors without such registers.
void CleanVectorState();

}  // namespace toolkit
