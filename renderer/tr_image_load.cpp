// The loader registry and the picture readers and writers by file name, over the import table's
// files and zone; the formats themselves are in tr_image_tga/jpg/png.cpp.
#include <climits>
#include <cstring>
#include <string>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"

namespace {

// Turns a picture name into pixels by trying registered loaders, and writes pictures back out.
// R_LoadImage picks a loader by extension; the three Load functions pass their decoder to
// R_ReadImageFile, which reads the file, decodes into zone memory and reports failures.
// R_ImageLoader_Init must run before the first load, as an empty registry finds nothing. Pixels
// handed out belong to the caller, who frees them with ri.Free. The save functions encode the
// whole file in memory before writing it.
struct imageExtToLoaderMap_t {
  // The pointer is kept, not the text, so the string must outlive the registry.
  const char* extension;
  imageLoader_t loader;
};

// Only the first numImageLoaders entries are in use, and their order is the order in which
// R_LoadImage falls back.
imageExtToLoaderMap_t imageLoaders[MAX_IMAGE_LOADERS];
int numImageLoaders;
int startupPictureDepth;  // how many start-up scopes are open

// The narrowing to int holds for pictures: MAX_PICTURE_PIXELS is 67108864, which at four bytes
// each is 268435456, well under the int limit.
void* ZoneAlloc(size_t size, memtag_t tag) {
  return ri.Malloc(static_cast<int>(size), tag, qfalse, 0);
}
void ZoneFree(void* block) { ri.Free(block); }
// maxSide stays 0 here because the GL's limit is not known at static start-up; R_ReadImageFile
// sets it in a copy for each load.
const imageMemory_t zoneMemory = {ZoneAlloc, ZoneFree};

const imageExtToLoaderMap_t* FindImageLoader(const char* extension) {
  for (int i = 0; i < numImageLoaders; i++) {
    if (!Y_stricmp(extension, imageLoaders[i].extension)) return &imageLoaders[i];
  }
  return nullptr;
}

// The file's bytes, freed through the import table when the reader is done with them.
struct fileImage_t {
  void* data = nullptr;
  int length = -1;
  explicit fileImage_t(const char* name) { length = ri.FS_ReadFile(name, &data); }
  ~fileImage_t() {
    if (data) ri.FS_FreeFile(data);
  }
  // A copy would free the same file buffer a second time.
  fileImage_t(const fileImage_t&) = delete;
  fileImage_t& operator=(const fileImage_t&) = delete;
  // An empty file with a buffer still counts as found, so the decoder gets to report it.
  bool found() const { return data && length >= 0; }
  const byte* bytes() const { return static_cast<const byte*>(data); }
};

}  // namespace

// Clearing the lowest set bit leaves nothing for a power of two: 64 & 63 is 0, but 96 & 95 is 64.
// Zero passes too, so callers must check for a positive size themselves.
bool IsPowerOfTwo(int n) { return (n & (n - 1)) == 0; }

// A count rather than a flag, so that the end of an inner scope does not bring drop errors back
// while an outer one is open.
startupPictures_t::startupPictures_t() { startupPictureDepth++; }
startupPictures_t::~startupPictures_t() { startupPictureDepth--; }

void R_ImageLoader_Init() {
  std::memset(imageLoaders, 0, sizeof(imageLoaders));
  // Must be zero before the first add, or FindImageLoader would compare against the null
  // extensions just cleared.
  numImageLoaders = 0;
  R_ImageLoader_Add("jpg", LoadJPG);
  R_ImageLoader_Add("png", LoadPNG);
  R_ImageLoader_Add("tga", LoadTGA);
}

bool R_ImageLoader_Add(const char* extension, imageLoader_t loader) {
  if (numImageLoaders >= MAX_IMAGE_LOADERS) {
    ri.Printf(PRINT_DEVELOPER,
              "R_AddImageLoader: Cannot add any more image loaders (maximum %d).\n",
              MAX_IMAGE_LOADERS);
    return false;
  }
  if (FindImageLoader(extension)) {
    ri.Printf(PRINT_DEVELOPER,
              "R_AddImageLoader: Image loader already exists for extension \"%s\".\n", extension);
    return false;
  }
  imageLoaders[numImageLoaders++] = {extension, loader};
  return true;
}

// The named extension goes first, then the others in registry order: "a/b.tga" tries a/b.tga,
// a/b.jpg, a/b.png. The fallback also runs when the named file exists but does not decode. If
// nothing loads, pixels is null and both sizes are 0.
void R_LoadImage(const char* name, byte** pixels, int* width, int* height) {
  *pixels = nullptr;
  *width = *height = 0;
  // The extension of the last path component only: "maps/a.b/lightmap" has none.
  const imageExtToLoaderMap_t* tried = FindImageLoader(COM_GetExtension(name));
  if (tried) {
    tried->loader(name, pixels, width, height);
    if (*pixels) return;
  }
  char base[MAX_QPATH];
  COM_StripExtension(name, base, sizeof(base));
  for (int i = 0; i < numImageLoaders; i++) {
    // The loader matched by extension has already failed on this name; trying it again would only
    // repeat its messages.
    if (&imageLoaders[i] == tried) continue;
    char alternative[MAX_QPATH];
    Com_sprintf(alternative, sizeof(alternative), "%s.%s", base, imageLoaders[i].extension);
    imageLoaders[i].loader(alternative, pixels, width, height);
    if (*pixels) return;
  }
}

// Hands over the pixels, or reports why there are none once the file is freed.
static void R_ReadImageFile(const char* name, bool (*decode)(const char*, const byte*, size_t,
                                                      const imageMemory_t&, imageDecode_t*),
                     byte** pixels, int* width, int* height) {
  *pixels = nullptr;
  *width = *height = 0;
  imageDecode_t image;
  {
    fileImage_t file(name);
    // A missing file is passed over silently, since R_LoadImage probes several extensions for one
    // picture.
    if (!file.found()) return;
    imageMemory_t memory = zoneMemory;
    memory.maxSide = glConfig.maxTextureSize;
    decode(name, file.bytes(), file.length, memory, &image);
  }
  if (!image.warnings.empty()) ri.Printf(PRINT_WARNING, "%s", image.warnings.c_str());
  if (image.pixels) {
    *pixels = image.pixels;
    *width = image.width;
    *height = image.height;
  } else if (image.drop && !startupPictureDepth) {
    // Passed as an argument, not as the format, because the message can hold a file name with a
    // percent sign in it.
    ri.Error(ERR_DROP, "%s", image.error.c_str());
  } else if (image.drop) {
    ri.Printf(PRINT_WARNING, "%s", image.error.c_str());
  } else {
    ri.Printf(image.errorLevel, "%s", image.error.c_str());
  }
}

void LoadTGA(const char* name, byte** pixels, int* width, int* height) {
  R_ReadImageFile(name, R_DecodeTGA, pixels, width, height);
}

void LoadJPG(const char* name, byte** pixels, int* width, int* height) {
  R_ReadImageFile(name, R_DecodeJPG, pixels, width, height);
}

void LoadPNG(const char* name, byte** pixels, int* width, int* height) {
  R_ReadImageFile(name, R_DecodePNG, pixels, width, height);
}

bool R_WriteFile(const char* fileName, const void* data, int length) {
  // Made whole in memory first, so the engine replaces the old file only with all of it.
  return ri.FS_WriteFile(fileName, data, length) != qfalse;
}

bool RE_SaveJPG(const char* fileName, int quality, int width, int height, const byte* pixels,
                int padding) {
  std::string file = R_EncodeJPG(quality, width, height, pixels, padding);
  // An empty result means the encoder failed; returning here leaves any old file as it was.
  if (file.empty()) return false;
  return R_WriteFile(fileName, file.data(), static_cast<int>(file.size()));
}

namespace {
bool AppendToString(void* user, const byte* data, size_t length) {
  static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(data), length);
  return true;
}
}  // namespace

// Returns 0 on success and -1 on failure, unlike RE_SaveJPG, whose true means success.
int RE_SavePNG(const char* fileName, const byte* pixels, int width, int height, int bytesPerPixel) {
  std::string file;
  if (!R_EncodePNG(AppendToString, &file, pixels, width, height, bytesPerPixel)) return -1;
  // Checked before the cast below, where a larger size would not fit the int length.
  if (file.size() > INT_MAX) return -1;
  return R_WriteFile(fileName, file.data(), static_cast<int>(file.size())) ? 0 : -1;
}
