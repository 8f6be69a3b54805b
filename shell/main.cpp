/*
 * Runs the program from start-up through the title menu to shut-down. SHELL_Main calls
 * SHELL_StartUp once and then stays in SHELL_MenuLoop, which hands control to the name, weapon,
 * star count or match code and takes it back afterwards. MenuChoice links the rounds: it holds the
 * item picked last and is the highlight the next menu opens with. The Exit item and a PC_HostQuit
 * both lead to SHELL_ShutDown.
 */
#include "base/options.h"
#include "base/random.h"
#include "duel/debris.h"
#include "duel/hit.h"
#include "duel/match.h"
#include "files/log.h"
#include "files/weapons.h"
#include "gfx/jxv.h"
#include "gfx/stars.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "platform/pc.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/ui.h"

void SHELL_StartUp() {
  MATCH_FillOneThirdTable();
  MenuChoice = 0;
  LOG_Open("SHIPS.LOG");
  JXV_Load("SHIPS.JXV", ShipImages);
  JXV_Load("PROJ.JXV", ProjectileImages);
  JXV_Load("SHD.JXV", ShieldImages);
  VGA_Init();
  STARS_Init(StarCount);
  WEAPONS_Load();
  FONT_Load();
  NUM_Load();
}

void SHELL_MenuLoop() {
  do {
    MATCH_Reset();
    SHELL_Show(Screen::Title);
    MenuChoice = UI_TitleMenu(92, 70, MenuItems, kMenuLast, MenuChoice);
    switch (static_cast<MenuItem>(MenuChoice)) {
      case MenuItem::QuickMatch:
        UI_EnterNames();
        SHELL_Show(Screen::Match);
        MATCH_Run();
        break;
      case MenuItem::CustomMatch:
        UI_EnterNames();
        UI_SelectWeapon(Players[0]);
        UI_SelectWeapon(Players[1]);
        SHELL_Show(Screen::Match);
        MATCH_Run();
        break;
      case MenuItem::Retrace:
        RetraceOption = RetraceOption == 0 ? 1 : 0;
        // The label is separate text, so without this call the menu would go on showing the old
        // setting.
        SHELL_SetOptionLabel(MenuItem::Retrace);
        break;
      case MenuItem::Timer:
        TimerOption = TimerOption == 0 ? 1 : 0;
        SHELL_SetOptionLabel(MenuItem::Timer);
        break;
      case MenuItem::Stars:
        SHELL_Show(Screen::StarCount);
        UI_StarCount();
        break;
      case MenuItem::Exit: break;
    }
  } while (MenuChoice != MenuIndex(MenuItem::Exit));
}

void SHELL_ShutDown() {
  STARS_Done();
  NUM_Free();
  FONT_Free();
  VGA_Done();
  JXV_Free(ShieldImages);
  JXV_Free(ShipImages);
  JXV_Free(ProjectileImages);
  LOG_Close();
}

// Calls no reset for settings, options, weapons or the match; SHELL_ResetState adds those around
// this call.
void SHELL_ForgetMachine() {
  LOG_ResetState();
  JXV_ResetState();
  VGA_ResetState();
  STARS_ResetState();
  FONT_ResetState();
  NUM_ResetState();
}

void SHELL_ResetState() {
  SHELL_ResetSettings();
  OPTIONS_ResetState();
  SHELL_ForgetMachine();
  WEAPONS_ResetState();
  MATCH_ResetState();
  DEBRIS_ResetState();
  HIT_ResetState();
  KBD_ResetState();
  RANDOM_ResetState();
}

// A request of the host to end (the window closed, a signal) leaves whatever
// screen runs and takes the normal shut-down path.
int SHELL_Main() {
  try {
    SHELL_StartUp();
    SHELL_MenuLoop();
  } catch (const PC_HostQuit&) {
  }
  // Start-up lies inside the try as well, so a host quit during it arrives here with only part of
  // SHELL_StartUp done.
  SHELL_Show(Screen::ShutDown);
  SHELL_ShutDown();
  return 0;
}
