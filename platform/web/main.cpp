// The game in a browser page. The page's script starts the program with the
// query of the page's address; what the page hands over while the program
// is suspended (keys, focus, visibility) comes in through the calls below.
#include <array>

#include "platform/emu/framed.h"
#include "platform/web/web.h"

namespace {
// A scripted run takes its keys from its script alone.
bool scripted = false;

// The keyboard's keys down, by make code and prefix: a key down that comes
// again is the host's typematic repeat. Kept here, as the key sources see
// the page's keys only at the next frame boundary.
std::array<bool, 256> held{};

std::size_t SlotOf(EMU_Key key) { return (key.make & 0x7FU) | (key.grey ? 0x80U : 0U); }

void Say(const std::string& text) { WEB_Console(text.data(), text.size()); }

std::string Flag(bool value) { return value ? "true" : "false"; }

// The pilots as the page shows them; the seed as text, which a JavaScript
// number could not hold whole.
void ShowPilots(const PILOT_Options& pilots) {
  const std::string json = "{\"flies\":[" + Flag(pilots.flies[0]) + "," + Flag(pilots.flies[1]) +
                           "],\"level\":[" + std::to_string(pilots.level[0]) + "," +
                           std::to_string(pilots.level[1]) + "],\"seed\":\"" +
                           std::to_string(pilots.seed) + "\"}";
  WEB_Pilots(json.data(), json.size());
}
}  // namespace

extern "C" int WEB_HostKey(const char* code, const char* key, int down) {
  std::optional<EMU_Key> pcKey = WEB_KeyOfCode(code != nullptr ? code : "");
  if (!pcKey) return 0;
  if (scripted || WEB_PlaybackRunning()) return 1;
  // A key pressed during a pause is not the program's; its release then
  // lets go of nothing.
  if (down != 0 && WEB_Still()) return 1;
  pcKey->layoutChar = WEB_LayoutChar(key != nullptr ? key : "");
  bool& isHeld = held[SlotOf(*pcKey)];
  if (down == 0) {
    if (isHeld) EMU_HostKey(EMU_KeySource::Keyboard, *pcKey, false);
    isHeld = false;
  } else if (isHeld) {
    EMU_HostRepeat(EMU_KeySource::Keyboard, *pcKey);
  } else {
    isHeld = true;
    EMU_HostKey(EMU_KeySource::Keyboard, *pcKey, true);
  }
  return 1;
}

extern "C" void WEB_ReleaseHostKeys() {
  held.fill(false);
  if (!WEB_PlaybackRunning()) EMU_HostReleaseAll(EMU_KeySource::Keyboard);
}

int main(int argc, char** argv) {
  std::string error;
  const std::optional<WEB_Options> options = WEB_ParseOptions(argc > 1 ? argv[1] : "", &error);
  if (!options) {
    Say("starduel: " + error + "\n");
    WEB_Ended(2);
    return 2;
  }
  scripted = options->scripted;
  ShowPilots(options->pilots);
  EMU_RunEnd end = WEB_RunProgram(*options);
  // A replay handed over ends the run; once its playback is closed the
  // program starts afresh.
  while (WEB_ReplayWaiting()) {
    WEB_PlayReplays(options->memory);
    held.fill(false);  // keys held before the playback are no one's now
    end = WEB_RunProgram(*options);
  }
  if (end.ending == EMU_Ending::Failed) {
    Say("starduel: the program stopped: " + end.message + "\n");
  } else if (end.ending == EMU_Ending::Stopped && !end.message.empty()) {
    Say(end.message + "\n");
  }
  WEB_Ended(end.status);
  return end.status;
}
