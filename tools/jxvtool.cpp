// jxvtool: builds, inspects and converts the game's image-set files (.JXV).
//
//   jxvtool build SOURCE.txt OUT.JXV       text source -> image set
//   jxvtool source IN.JXV OUT.txt          image set -> text source
//   jxvtool png IN.JXV OUT.png [options]   image set -> contact sheet
//   jxvtool import IN.png OUT.JXV [opts]   contact sheet -> image set
//   jxvtool info IN.JXV                    header and frames
//   jxvtool palette OUT.png | --list       the 256 colours
//
// Every input is treated as untrusted: each read is bounds-checked, and any
// malformed file ends the tool with a message naming the file and exit code 1.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/palette.h"
#include "tools/jxv_codec.h"
#include "tools/jxv_source.h"
#include "tools/png_sheet.h"

namespace {
// Each command reads its whole input into an in-memory form (an ImageFile, a canvas or text),
// converts it, and writes the output last, so a failure while reading or converting leaves the
// output file untouched. main parses the options once and picks a command by name. The commands
// report errors by throwing, and main turns those into a message and exit code 1. Layout options
// are not interpreted here. They are gathered into one string of key=value words, the form that a
// sheet's own text chunk uses, so ParseLayoutText handles both.
struct Options {
  std::vector<std::string> files;
  std::string layout;  // "key=value ..." given on the command line
  bool list = false;
};

// Sorts the arguments into files and options without knowing the command, so an option that a
// command has no use for is still accepted here. Layout words keep their order, and
// ParseLayoutText lets a later word overwrite an earlier one.
Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--labels") {
      o.layout += " labels=1";
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--size" || a == "--frames" || a == "--columns" || a == "--scale") {
      // The value is the next argument whatever it looks like, and ++i steps past it so that it is
      // not taken for a file. For example, "--scale 4" adds " scale=4", since substr(2) drops the
      // two dashes.
      if (i + 1 == args.size()) Fail(a + " needs a value");
      o.layout += " " + a.substr(2) + "=" + args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is one character long, so it does not get here and counts as a file name.
      Fail("unknown option " + a);
    } else {
      o.files.push_back(a);
    }
  }
  return o;
}

// The count must match exactly, so a surplus file is refused as well as a missing one. Commands
// call this before they index o.files.
void NeedFiles(const Options& o, std::size_t n, const char* usage) {
  if (o.files.size() != n) Fail(std::string("usage: jxvtool ") + usage);
}

int CommandBuild(const Options& o) {
  NeedFiles(o, 2, "build SOURCE.txt OUT.JXV");
  // The arguments are evaluated before the call, so the source is parsed and encoded in full
  // before WriteBytes runs.
  WriteBytes(o.files[1], EncodeJxv(LoadSource(o.files[0])));
  return 0;
}

int CommandSource(const Options& o) {
  NeedFiles(o, 2, "source IN.JXV OUT.txt");
  // The input's name is passed along as the second argument because an ImageFile is loaded from a
  // path but handed on without it.
  const std::string text = MakeSource(LoadJxv(o.files[0]), o.files[0]);
  WriteBytes(o.files[1], std::vector<std::uint8_t>(text.begin(), text.end()));
  return 0;
}

int CommandPng(const Options& o) {
  NeedFiles(o, 2, "png IN.JXV OUT.png [--scale N] [--columns N] [--labels]");
  const ImageFile img = LoadJxv(o.files[0]);
  if (img.frames.empty()) Fail(o.files[0] + ": holds no frames to draw");
  Layout l;
  // This default must be set before the options are parsed so that --columns can replace it. A set
  // of 23 frames gets 10 columns, a set of 4 gets 4.
  l.columns = static_cast<std::uint32_t>(std::min<std::size_t>(img.frames.size(), 10));
  ParseLayoutText(o.layout, l, "command line");
  // Size and frame count are set after the options, so --size and --frames cannot make the layout
  // disagree with the image that DrawSheet indexes.
  l.width = img.width;
  l.height = img.height;
  l.frames = static_cast<std::uint32_t>(img.frames.size());
  // ParseLayoutText enforces only upper limits on these numbers, so zero is refused here, before
  // the sheet is measured.
  if (l.columns == 0 || l.scale == 0) Fail("--columns and --scale must be 1 or more");
  // The layout goes into the PNG itself under kSheetKey, which is where CommandImport looks for
  // it. This is what lets a sheet be imported without options.
  WriteBytes(o.files[1], InsertText(EncodeIndexedPng(DrawSheet(img, l)), kSheetKey, l.Text()));
  return 0;
}

int CommandImport(const Options& o) {
  NeedFiles(o, 2, "import IN.png OUT.JXV [--size WxH --frames N --columns N --scale N --labels]");
  const auto bytes = ReadBytes(o.files[0]);
  Layout l;
  // The stored layout is applied first and the command line second, so an option overrides just
  // the value it names and the rest comes from the sheet. With no stored layout, the options have
  // to supply it.
  if (const auto text = FindText(bytes, kSheetKey))
    ParseLayoutText(*text, l, o.files[0]);
  else if (o.layout.empty())
    Fail(o.files[0] + ": the sheet carries no layout; give --size WxH and --frames N");
  ParseLayoutText(o.layout, l, "command line");
  // This has to wait until both layouts are applied, because it depends on the final frame count.
  // Zero frames gives zero columns, which ReadSheet refuses.
  if (l.columns == 0) l.columns = std::min<std::uint32_t>(l.frames, 10);
  const Canvas<std::uint8_t> canvas = DecodePng(bytes, o.files[0]);
  WriteBytes(o.files[1], EncodeJxv(ReadSheet(canvas, l, o.files[0])));
  return 0;
}

// Lists the colours a frame uses and the box its non-zero pixels cover.
void DescribeFrame(std::size_t k, const std::vector<std::uint8_t>& f, std::size_t width) {
  std::map<std::uint8_t, std::size_t> counts;
  // The box starts inside out, so the first non-zero pixel sets all four sides. A row number is
  // always below f.size(), so top keeps its starting value only when no pixel was drawn.
  std::size_t left = width, right = 0, top = f.size(), bottom = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    ++counts[f[i]];
    if (f[i] == 0) continue;
    // Pixels are stored row by row: with a width of 16, index 35 is x 3, y 2.
    left = std::min(left, i % width);
    right = std::max(right, i % width);
    top = std::min(top, i / width);
    bottom = std::max(bottom, i / width);
  }
  std::cout << "frame " << k << ": ";
  if (top == f.size())
    std::cout << "empty (all 0)";
  else
    std::cout << "drawn x " << left << ".." << right << ", y " << top << ".." << bottom;
  std::cout << "; colours";
  // The map is ordered, so colours come out in ascending order. int{} makes the stream print a
  // number instead of a character.
  for (const auto& [colour, n] : counts) std::cout << ' ' << int{colour} << 'x' << n;
  std::cout << "\n";
}

int CommandInfo(const Options& o) {
  NeedFiles(o, 1, "info IN.JXV");
  const auto bytes = ReadBytes(o.files[0]);
  std::cout << o.files[0] << ": " << bytes.size() << " bytes\n";
  // The raw header is printed before DecodeJxv judges the file, so a file that it rejects still
  // shows what its header claims. Ten bytes are enough for the fields read here, which end with
  // the height at offset 8.
  if (bytes.size() >= 10) {
    std::string magic;
    for (std::size_t i = 0; i < 3; ++i)
      magic += (bytes[i] >= ' ' && bytes[i] < 127) ? static_cast<char>(bytes[i]) : '?';
    const std::size_t w = Get16(bytes, 6), h = Get16(bytes, 8);
    std::cout << "magic " << magic << ", frames " << int{bytes[5]} << ", width " << w << ", height "
              << h << ", frame size " << w * h << "\n";
  }
  // Decoding must succeed before the lines below, which index header bytes without a check and
  // subtract the used size as an unsigned number.
  const ImageFile img = DecodeJxv(bytes, o.files[0]);
  const std::size_t used = kHeaderBytes + img.frames.size() * img.FrameBytes();
  // Bytes 3 and 4 and those from 10 on are the header bytes that the summary above does not show.
  bool zeros = bytes[3] == 0 && bytes[4] == 0;
  for (std::size_t i = 10; i < kHeaderBytes; ++i) zeros = zeros && bytes[i] == 0;
  std::cout << "unused header bytes " << (zeros ? "all 0" : "not all 0") << "; "
            << bytes.size() - used << " bytes after the last frame\n";
  for (std::size_t k = 0; k < img.frames.size(); ++k) DescribeFrame(k, img.frames[k], img.width);
  return 0;
}

int CommandPalette(const Options& o) {
  // With a file name as well as --list, control passes on to the drawing branch.
  if (o.list && o.files.empty()) {
    for (std::size_t i = 0; i < 256; ++i) {
      const auto c = Shown(i);
      std::printf("%3zu  stored %3u %3u %3u  shown #%02X%02X%02X\n", i, PaletteTable[i * 3],
                  PaletteTable[i * 3 + 1], PaletteTable[i * 3 + 2], c[0], c[1], c[2]);
    }
    return 0;
  }
  NeedFiles(o, 1, "palette OUT.png | palette --list");
  // 16 by 16 swatches, each labelled with its index in black or white,
  // whichever stands out from the colour.
  constexpr std::size_t kCellW = 36, kCellH = 22, kGap = 2;
  using Rgb = std::array<std::uint8_t, 3>;
  // The extra gap closes the right and bottom edges, giving 610 by 386 pixels. Index 37 falls in
  // column 5, row 2, so its swatch starts at x 192, y 50.
  Canvas<Rgb> canvas(16 * (kCellW + kGap) + kGap, 16 * (kCellH + kGap) + kGap, Rgb{96, 96, 96});
  for (std::size_t i = 0; i < 256; ++i) {
    const std::size_t x = kGap + (i % 16) * (kCellW + kGap), y = kGap + (i / 16) * (kCellH + kGap);
    const Rgb c = Shown(i);
    canvas.Fill(x, y, kCellW, kCellH, c);
    // The weights add up to 100, so the result stays within 0 to 255.
    const int luma = (c[0] * 30 + c[1] * 59 + c[2] * 11) / 100;
    canvas.Number(x + 3, y + 6, i, 2, luma > 110 ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
  }
  WriteBytes(o.files[0], EncodeRgbPng(canvas));
  return 0;
}

constexpr std::string_view kUsage =
    "usage: jxvtool COMMAND ...\n"
    "  build SOURCE.txt OUT.JXV     make an image set from a text source\n"
    "  source IN.JXV OUT.txt        write an image set as a text source\n"
    "  png IN.JXV OUT.png [--scale N] [--columns N] [--labels]\n"
    "                               draw an image set as a contact sheet\n"
    "  import IN.png OUT.JXV [--size WxH] [--frames N] [--columns N] [--scale N] [--labels]\n"
    "                               make an image set from a contact sheet\n"
    "  info IN.JXV                  print the header and what each frame holds\n"
    "  palette OUT.png              draw the 256 colours as labelled swatches\n"
    "  palette --list               print the 256 colours, stored and shown\n";

}  // namespace

int main(int argc, char** argv) {
  // With no command, min keeps the start of the range from passing its end, so args is empty.
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    // Options are parsed before the command is looked up, so a bad option is reported even when
    // the command is unknown too. The command word itself is not parsed as an option.
    const Options o = ParseOptions(args);
    if (command == "build") return CommandBuild(o);
    if (command == "source") return CommandSource(o);
    if (command == "png") return CommandPng(o);
    if (command == "import") return CommandImport(o);
    if (command == "info") return CommandInfo(o);
    if (command == "palette") return CommandPalette(o);
    // Reached when the command is absent or matches none of the names above.
    std::cerr << kUsage;
    return 1;
  } catch (const ToolError& e) {
    std::cerr << "jxvtool: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "jxvtool: out of memory\n";
    return 1;
  }
}
