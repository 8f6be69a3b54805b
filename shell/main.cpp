#include "files/log.h"
#include "files/weapons.h"
#include "gfx/jxv.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "shell/settings.h"
#include "shell/shell.h"

void SHELL_StartUp() {
  SHELL_FillOneThirdTable();
  MenuChoice = 0;
  LOG_Open("SHIPS.LOG");
  JXV_Load("SHIPS.JXV", ShipImages);
  JXV_Load("PROJ.JXV", ProjectileImages);
  JXV_Load("SHD.JXV", ShieldImages);
  VGA_Init();
  WEAPONS_Load();
  FONT_Load();
  NUM_Load();
}

void SHELL_MenuLoop() {
  do {
    MenuChoice = kMenuExit;  // the title menu is the only other way to a choice
    switch (MenuChoice) {
      case 2:
        RetraceOption = RetraceOption == 0 ? 1 : 0;
        SHELL_SetOptionLabel(2);
        break;
      case 3:
        TimerOption = TimerOption == 0 ? 1 : 0;
        SHELL_SetOptionLabel(3);
        break;
      default: break;
    }
  } while (MenuChoice != kMenuExit);
}

void SHELL_ShutDown() {
  NUM_Free();
  FONT_Free();
  VGA_Done();
  JXV_Free(ShieldImages);
  JXV_Free(ShipImages);
  JXV_Free(ProjectileImages);
  LOG_Close();
}

// A request of the host to end (the window closed, a signal) leaves whatever
// screen runs and takes the normal shut-down path.
int SHELL_Main() {
  try {
    SHELL_StartUp();
    SHELL_MenuLoop();
  } catch (const PC_HostQuit&) {
  }
  SHELL_ShutDown();
  return 0;
}
