// The console listings of the image map: "imagelist" and "imagecacheinfo".
#include "renderer/tr_local.h"

namespace {

// Prints the image map to the console in two forms, one line an image with the totals after. Both
// commands walk the map through R_Images_StartIteration, which returns the count and must come
// before the first R_Images_GetNextIteration; a null image ends the walk. R_ImageList_f shows
// format, wrap mode and memory, while RE_RegisterImages_Info_f shows the media level kept with
// each image.
const char* FormatColumn(int format) {
  switch (format) {
    // 1 to 4 are GL's old internal formats, given as a number of components. Each string is five
    // characters wide, so the wrap column after it lines up.
    case 1: return "I    ";
    case 2: return "IA   ";
    case 3: return "RGB  ";
    case 4: return "RGBA ";
    case GL_RGB5: return "RGB5 ";
    case GL_RGB8: return "RGB8 ";
    case GL_RGBA4: return "RGBA4";
    case GL_RGBA8: return "RGBA8";
    case GL_RGB4_S3TC: return "S3TC ";
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return "DXT1 ";
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return "DXT5 ";
    default: return "???? ";
  }
}

}  // namespace

void R_ImageList_f() {
  ri.Printf(PRINT_ALL, "\n      -w-- -h-- -fsK- -mm- -if- wrap --name-------\n");
  int texels = 0;
  float memory = 0;
  const int count = R_Images_StartIteration();
  int i = 0;
  while (const image_t* image = R_Images_GetNextIteration()) {
    // A 1024x512 image adds 524288 texels whatever its format; the byte total comes from
    // R_ImageMemory instead.
    texels += image->width * image->height;
    memory += R_ImageMemory(image);
    ri.Printf(PRINT_ALL, "%4i: %4i %4i  %s ", i++, image->width, image->height,
              image->mipmap ? "yes" : "no ");
    ri.Printf(PRINT_ALL, "%s", FormatColumn(image->glInternalFormat));
    switch (image->glWrapClampMode) {
      case GL_REPEAT: ri.Printf(PRINT_ALL, "rept "); break;
      case GL_CLAMP_TO_EDGE: ri.Printf(PRINT_ALL, "clpE "); break;
      case GL_CLAMP: ri.Printf(PRINT_ALL, "clmp "); break;
      // A wrap mode without a short name here is shown as its decimal GL number.
      default: ri.Printf(PRINT_ALL, "%4i ", image->glWrapClampMode); break;
    }
    ri.Printf(PRINT_ALL, "%s\n", image->name);
  }
  ri.Printf(PRINT_ALL, " ---------\n");
  ri.Printf(PRINT_ALL, "      -w-- -h-- -mm- -if- wrap --name-------\n");
  ri.Printf(PRINT_ALL, " %i total texels (not including mipmaps)\n", texels);
  ri.Printf(PRINT_ALL, " %.2fMB total texture mem (not including mipmaps)\n",
            memory / (1024 * 1024));
  ri.Printf(PRINT_ALL, " %i total images\n\n", count);
}

void RE_RegisterImages_Info_f() {
  int texels = 0;
  const int count = R_Images_StartIteration();
  int i = 0;
  while (const image_t* image = R_Images_GetNextIteration()) {
    ri.Printf(PRINT_ALL, "%d: (%4dx%4dy) \"%s\"", i++, image->width, image->height, image->name);
    ri.Printf(PRINT_ALL, ", levused %d", image->mediaLevel);
    ri.Printf(PRINT_ALL, "\n");
    texels += image->width * image->height;
  }
  ri.Printf(PRINT_ALL, "%d Images. %d (%.2fMB) texels total, (not including mipmaps)\n", count,
            texels, texels / 1024.0f / 1024.0f);
  // The current level, to set against the levused of the lines above.
  ri.Printf(PRINT_DEVELOPER, "RE_RegisterMedia_GetLevel(): %d", RE_RegisterMedia_GetLevel());
}
