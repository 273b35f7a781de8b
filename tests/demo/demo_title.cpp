// The title the demo opens with: the film a start plays before the main menu and the picture
// the engine shows while a level loads. That picture fills the screen, so its shader keeps it
// whole: not reduced, and not compressed, which would band its gradient and cost a software
// GL most of the menus' start-up time.
#include "demo/demo_base.h"
#include "support/demo_title.h"

namespace {

const char* const kTitleScript =
    "// The loading screen, drawn as the engine draws any picture of the menus.\n"
    "menu/art/unknownmap\n{\n\tnomipmaps\n\tnoTC\n"
    "\t{\n\t\tclampmap menu/art/unknownmap\n\t\tblendfunc blend\n\t\trgbGen vertex\n\t\talphaGen vertex\n\t}\n}\n";

}  // namespace

bool WriteDemoTitle(const std::filesystem::path& base) {
  const std::string film = DemoOpeningFilm();
  return !film.empty() && WriteDemoFile(base / "video/openinglogos.roq", film) &&
         WriteDemoFile(base / "shaders/title.shader", kTitleScript) &&
         WriteDemoFile(base / "menu/art/unknownmap.tga", DemoLoadingPicture());
}
