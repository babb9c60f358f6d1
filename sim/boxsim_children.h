// The plug-in's child processes end with boxsim. The plug-in starts the
// stripping tool with fork() and shells with system() and popen(); on the
// receiver they end with the firmware or run to their end, but on a PC a tool
// left behind goes on writing into a box root nobody watches any more.
#pragma once

// Kills (SIGKILL) and reaps every child process boxsim still has. Called on
// every way boxsim ends by itself.
void BoxsimEndChildren(void);
