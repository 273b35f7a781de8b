// The image map: textures by mapping name, their creation and lookup, texture numbers, the
// purges by media level and name, and the texture-memory estimate of the speed counters.
#include <cctype>
#include <map>
#include <memory>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"

namespace {

// Orders the map by the text of the names, without regard to case, and not by pointer value. The
// keys are pointers to image_t::name inside the records themselves, so a key lives just as long as
// its image, and the name must not change while the image is in the map.
struct CStringComparator {
  bool operator()(const char* a, const char* b) const { return Y_stricmpn(a, b, 99999) < 0; }
};
using imageMap_t = std::map<const char*, image_t*, CStringComparator>;

// Constructed before anything runs and never destroyed: images may be looked up while the
// program's statics go away.
imageMap_t& AllocatedImages() {
  static imageMap_t* images = new imageMap_t;
  return *images;
}
// The place of the one walk that R_Images_StartIteration and R_Images_GetNextIteration share; a
// second walk started meanwhile takes it over. Erasing the entry it stands on would leave it
// dangling, so the deleting functions move it.
imageMap_t::iterator itAllocatedImages;

// R_NextTextureNumber adds another 1024, so the first texture number handed out is 2048, then
// 2049.
int giTextureBindNum = 1024;

bool IsBadSize(int width, int height) {
  return width <= 0 || height <= 0 || !IsPowerOfTwo(width) || !IsPowerOfTwo(height);
}

// Binding state as if nothing were bound, on both units.
void R_ResetBindings() {
  glState.currentTextures[0] = glState.currentTextures[1] = 0;
  // Without a window there is no GL to tell.
  if (!glConfig.vidWidth) return;
  // A null entry point means there is only one texture unit to clear. Unit 0 is chosen last, so it
  // is the current one for the bind below and afterwards.
  if (qgl.ActiveTextureARB) {
    GL_SelectTexture(1);
    qgl.BindTexture(GL_TEXTURE_2D, 0);
    GL_SelectTexture(0);
  }
  qgl.BindTexture(GL_TEXTURE_2D, 0);
}

void FreeImage(image_t* image) {
  // Without a window there is no texture to delete, but the record is still freed.
  if (glConfig.vidWidth) qgl.DeleteTextures(1, &image->glTexture);
  ri.Free(image);
}

// Deletes every image the test picks, in map order.
template <typename Pick>
void DeleteImagesWhere(Pick pick) {
  imageMap_t& images = AllocatedImages();
  for (auto it = images.begin(); it != images.end();) {
    if (pick(it->second)) {
      FreeImage(it->second);
      // The key pointed into the record just freed. Erasing by iterator compares no keys; erasing
      // by name here would read freed memory.
      it = images.erase(it);
    } else {
      ++it;
    }
  }
  // The entry under the cursor may be gone, so a walk in progress ends here.
  itAllocatedImages = images.end();
}

// The bytes one texel of a format takes, as far as an estimate goes.
float BytesPerTexel(int format) {
  // The plain numbers 1 to 4 are GL's old way to give a format as a count of components.
  switch (format) {
    case 1:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
      return 1;
    case 2:
    case GL_RGB5:
    case GL_RGBA4:
      return 2;
    case 3:
    case 4:
      // Here the driver picks the depth, and the estimate takes that of the screen: 32 bits give 4
      // bytes, 16 bits give 2.
      return glConfig.colorBits / 8.0f;
    case GL_RGB4_S3TC:
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
      return 0.33333f;
    default:
      return 4;
  }
}

// Frees a reader's pixels whichever way the creation ends.
struct zonePixels_t {
  byte* pic = nullptr;
  ~zonePixels_t() {
    if (pic) ri.Free(pic);
  }
};

}  // namespace

// Numbers are counted here instead of asked from GL, which creates a texture when an unused number
// is first bound.
GLuint R_NextTextureNumber() { return static_cast<GLuint>(1024 + giTextureBindNum++); }

// Makes the key of the map: lower case, forward slashes, no extension, cut to MAX_QPATH - 1
// characters. "Textures\Wall.TGA" becomes "textures/wall". The result lies in a static buffer that
// the next call overwrites, so a caller must copy what it wants to keep.
const char* GenerateImageMappingName(const char* name) {
  static char mapped[MAX_QPATH];
  int i = 0;
  for (; name[i] && i < MAX_QPATH - 1; i++) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    mapped[i] = c == '\\' ? '/' : c;
  }
  mapped[i] = 0;
  // Only the file's own extension goes: a folder named "a.b" keeps its images apart.
  char* file = std::strrchr(mapped, '/');
  // The first dot of the file part counts, not the last: "a.b/pic.v2.tga" becomes "a.b/pic".
  char* dot = std::strchr(file ? file : mapped, '.');
  if (dot) *dot = 0;
  return mapped;
}

// Case, the kind of slash and what follows the first dot make no difference, and the position
// weighs each letter so that order counts. "A.tga" gives 97 * 119 = 11543, and its low ten bits
// are 279; the result lies in 0 to 1023.
int generateHashValue(const char* fname) {
  long hash = 0;
  for (int i = 0; fname[i] && fname[i] != '.'; i++) {
    int letter = std::tolower(static_cast<unsigned char>(fname[i]));
    if (letter == '\\') letter = '/';
    hash += static_cast<long>(letter) * (i + 119);
  }
  return static_cast<int>(hash & 1023);
}

// Looks an image up without touching the disk. Other settings than those it was made with only
// bring a warning: the image is shared and keeps its first ones. "*white" is shared without the
// warnings.
image_t* R_FindImageFile_NoLoad(const char* name, qboolean mipmap, qboolean allowPicmip,
                                int glWrapClampMode) {
  if (!name) return nullptr;
  const char* mapped = GenerateImageMappingName(name);
  imageMap_t& images = AllocatedImages();
  auto it = images.find(mapped);
  if (it == images.end()) return nullptr;
  image_t* image = it->second;
  if (std::strcmp(mapped, "*white") != 0) {
    if (image->mipmap != !!mipmap) {
      ri.Printf(PRINT_WARNING, "WARNING: reused image %s with mixed mipmap parm\n", mapped);
    }
    if (image->allowPicmip != !!allowPicmip) {
      ri.Printf(PRINT_WARNING, "WARNING: reused image %s with mixed allowPicmip parm\n", mapped);
    }
    if (image->glWrapClampMode != glWrapClampMode) {
      ri.Printf(PRINT_WARNING, "WARNING: reused image %s with mixed glWrapClampMode parm\n",
                mapped);
    }
  }
  // Marks the image as used by the current level, which keeps it through
  // RE_RegisterImages_LevelLoadEnd. A lookup is therefore more than a read.
  image->mediaLevel = static_cast<short>(RE_RegisterMedia_GetLevel());
  return image;
}

image_t* R_CreateImage(const char* name, byte* pic, int width, int height, GLenum format,
                       qboolean mipmap, qboolean allowPicmip, qboolean allowTC,
                       int glWrapClampMode) {
  if (std::strlen(name) >= MAX_QPATH) {
    ri.Error(ERR_DROP, "R_CreateImage: \"%s\" is too long\n", name);
  }
  // Done before the lookup, because the stored mode is the replaced one; comparing it with plain
  // GL_CLAMP would warn about each clamped image found again.
  if (glWrapClampMode == GL_CLAMP && glConfig.clampToEdgeAvailable) {
    glWrapClampMode = GL_CLAMP_TO_EDGE;
  }
  if (IsBadSize(width, height)) {
    ri.Error(ERR_FATAL, "R_CreateImage: %s dimensions (%i x %i) not power of 2!\n", name, width,
             height);
  }
  image_t* image = R_FindImageFile_NoLoad(name, mipmap, allowPicmip, glWrapClampMode);
  // An image of the same mapping name wins, and the new pixels are not uploaded.
  if (image) return image;

  image = static_cast<image_t*>(ri.Malloc(sizeof(image_t), TAG_IMAGE_T, qtrue, 0));
  image->glTexture = R_NextTextureNumber();
  image->mediaLevel = static_cast<short>(RE_RegisterMedia_GetLevel());
  image->mipmap = !!mipmap;
  image->allowPicmip = !!allowPicmip;
  Y_strncpyz(image->name, name, sizeof(image->name));
  image->glWrapClampMode = glWrapClampMode;

  GL_SelectTexture(0);
  GL_Bind(image);
  int w = width, h = height;
  // A '$' at the start marks a lightmap, the same mark R_Images_DeleteLightMaps goes by. Width and
  // height go in by address, and the record keeps what comes back, not the size passed in.
  Upload32(pic, format, mipmap, allowPicmip, name[0] == '$' ? qtrue : qfalse, allowTC, &image->glInternalFormat,
           &w, &h);
  image->width = static_cast<uint16_t>(w);
  image->height = static_cast<uint16_t>(h);
  qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(glWrapClampMode));
  qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(glWrapClampMode));
  qgl.BindTexture(GL_TEXTURE_2D, 0);
  // The record of bindings must agree with the 0 just bound. It has two slots here, so a unit
  // above 1 uses the second.
  glState.currentTextures[glState.currentUnit > 1 ? 1 : glState.currentUnit] = 0;

  // The mapped name replaces the raw one before the insertion, since the map keeps a pointer to
  // this very field as its key.
  Y_strncpyz(image->name, GenerateImageMappingName(name), sizeof(image->name));
  AllocatedImages()[image->name] = image;
  return image;
}

// Tries the map first and reads the file only on a miss. Null comes back for a null name, a
// picture that did not load or a size that is not a power of two.
image_t* R_FindImageFile(const char* name, qboolean mipmap, qboolean allowPicmip,
                         qboolean allowTC, int glWrapClampMode) {
  if (!name) return nullptr;
  if (glWrapClampMode == GL_CLAMP && glConfig.clampToEdgeAvailable) {
    glWrapClampMode = GL_CLAMP_TO_EDGE;
  }
  image_t* image = R_FindImageFile_NoLoad(name, mipmap, allowPicmip, glWrapClampMode);
  if (image) return image;
  zonePixels_t pixels;
  int width = 0, height = 0;
  R_LoadImage(name, &pixels.pic, &width, &height);
  if (!pixels.pic) return nullptr;
  // A picture file cannot end the program: only the engine's own pictures must be right.
  if (IsBadSize(width, height)) {
    ri.Printf(PRINT_WARNING, "WARNING: %s dimensions (%i x %i) not power of 2, not loaded\n",
              name, width, height);
    return nullptr;
  }
  return R_CreateImage(name, pixels.pic, width, height, GL_RGBA, mipmap, allowPicmip, allowTC,
                       glWrapClampMode);
}

// Puts the shared cursor on the first image and returns how many there are.
int R_Images_StartIteration() {
  itAllocatedImages = AllocatedImages().begin();
  return static_cast<int>(AllocatedImages().size());
}

image_t* R_Images_GetNextIteration() {
  if (itAllocatedImages == AllocatedImages().end()) return nullptr;
  image_t* image = itAllocatedImages->second;
  // Moved on before the image is returned, so the caller may delete that image and go on with the
  // walk.
  ++itAllocatedImages;
  return image;
}

void R_Images_DeleteImage(image_t* image) {
  if (!image) return;
  imageMap_t& images = AllocatedImages();
  auto it = images.find(image->name);
  // A record of that name that is not this one is not this caller's to free.
  if (it == images.end() || it->second != image) return;
  // Erasing from a std::map spoils only iterators to the erased entry, so stepping past it is
  // enough to keep a walk going.
  if (itAllocatedImages == it) ++itAllocatedImages;
  // Out of the map before it is freed, because the key lies inside the record.
  images.erase(it);
  FreeImage(image);
}

void R_Images_DeleteLightMaps() {
  DeleteImagesWhere([](const image_t* image) { return image->name[0] == '$'; });
  // FreeImage does not touch glState, which may still name a texture just deleted.
  R_ResetBindings();
}

qboolean RE_RegisterImages_LevelLoadEnd() {
  const int level = RE_RegisterMedia_GetLevel();
  DeleteImagesWhere([level](const image_t* image) {
    // Three kinds stay: names starting with '*', images marked with the current level, and those a
    // running dissolve holds. After a load at level 5, an image last asked for at level 4 goes.
    return image->name[0] != '*' && image->mediaLevel != level && !R_DissolveHolds(image);
  });
  R_ResetBindings();
  return qtrue;
}

void R_Images_Clear() {
  R_ForgetDissolve();  // its images go with the rest
  DeleteImagesWhere([](const image_t*) { return true; });
  // No image is left to hold a number, so the counting can start over at 2048.
  giTextureBindNum = 1024;
}

void R_DeleteTextures() {
  R_Images_Clear();
  R_ResetBindings();
}

// Uses the size kept after the upload: 256 x 256 in DXT5 counts as 65536 bytes.
float R_ImageMemory(const image_t* image) {
  return image->width * image->height * BytesPerTexel(image->glInternalFormat);
}

// Adds up bytes if bUseFormat is set, otherwise texels. Fractions are dropped for each image, so a
// 64 x 64 DXT1 image adds 1365.
float R_SumOfUsedImages(qboolean bUseFormat) {
  int total = 0;
  for (const auto& [name, image] : AllocatedImages()) {
    // Only images last bound in the frame before the current one count, so one bound again in this
    // frame is left out.
    if (image->lastBoundFrame != tr.frameCount - 1) continue;
    total += bUseFormat ? static_cast<int>(R_ImageMemory(image)) : image->width * image->height;
  }
  return static_cast<float>(total);
}
