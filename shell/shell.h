// Start-up, the menu loop and shut-down.
#pragma once

void SHELL_StartUp();
void SHELL_MenuLoop();
void SHELL_ShutDown();
