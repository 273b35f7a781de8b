// Raw pictures outside the shader system: the box resampler, the client's temporary picture
// from a file, and cinematic frames uploaded into the scratch images and drawn on the screen.
#include <algorithm>
#include <cmath>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"

namespace {

// Handles pictures that reach the screen or the client without a shader.
// RE_TempRawImage_ReadFromFile loads a file into pbLoadedPic, the one picture held at a time, and
// passes it through RE_ReSample when the caller supplies a buffer of another size. RE_StretchRaw
// draws a cinematic frame at once, uploading it through RE_UploadCinematic to the scratch image
// its client number selects.
byte* pbLoadedPic;

// The scratch image of a cinematic, or null for a handle no scratch image has.
image_t* ScratchImage(int client, const char* caller) {
  if (client < 0 || client >= 16) {
    ri.Printf(PRINT_WARNING, "%s: cinematic %d is out of range\n", caller, client);
    return nullptr;
  }
  return tr.scratchImage[client];
}

bool IsPowerOfTwoSide(int n) { return n > 0 && IsPowerOfTwo(n); }

}  // namespace

// Takes the wanted size in width and height. With no destination, or when the sizes already match,
// it returns source itself and sets them to the source's size, so a caller must use the returned
// pointer rather than assume its buffer was filled. A size that cannot be resampled gives null.
byte* RE_ReSample(byte* source, int sourceWidth, int sourceHeight, byte* destination, int* width,
                  int* height) {
  if (!destination || (*width == sourceWidth && *height == sourceHeight)) {
    *width = sourceWidth;
    *height = sourceHeight;
    return source;
  }
  // The sizes come from the client's call: no picture has a side of 0 or less.
  if (*width <= 0 || *height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
    ri.Printf(PRINT_WARNING, "WARNING: RE_ReSample: cannot resample %i x %i to %i x %i\n",
              sourceWidth, sourceHeight, *width, *height);
    return nullptr;
  }
  // Source pixels per output pixel. Going from 512 to 128 on both sides gives 4 by 4, so each
  // output pixel averages 16; a ratio of 1.5 takes 2 samples along that side.
  const float xScale = static_cast<float>(sourceWidth) / *width;
  const float yScale = static_cast<float>(sourceHeight) / *height;
  // A whole large picture into one pixel sums more than an int holds.
  const int64_t divisor =
      static_cast<int64_t>(std::ceil(xScale)) * static_cast<int64_t>(std::ceil(yScale));
  byte* out = destination;
  for (int i = 0; i < *height; i++) {
    for (int j = 0; j < *width; j++, out += 4) {
      int64_t sum[3] = {0, 0, 0};
      // Rounding can carry the last step onto the edge: it reads the last row or column.
      for (float t = i * yScale; t < (i + 1) * yScale; t++) {
        const int r = std::min(static_cast<int>(t), sourceHeight - 1);
        const byte* row = source + static_cast<size_t>(r) * sourceWidth * 4;
        for (float u = j * xScale; u < (j + 1) * xScale; u++) {
          const byte* p = row + static_cast<size_t>(std::min(static_cast<int>(u), sourceWidth - 1)) * 4;
          for (int c = 0; c < 3; c++) sum[c] += p[c];
        }
      }
      for (int c = 0; c < 3; c++) out[c] = static_cast<byte>(sum[c] / divisor);
      // A resampled picture is fully opaque, whereas one returned as it was keeps its own alpha.
      out[3] = 255;
    }
  }
  return destination;
}

// The result is either the caller's buffer or the held picture, and the latter lasts only until
// the next read or cleanup. width and height carry the wanted size in and the actual size out.
byte* RE_TempRawImage_ReadFromFile(const char* fileName, int* width, int* height, byte* buffer,
                                   qboolean flipVertical) {
  RE_TempRawImage_CleanUp();
  if (!fileName || !width || !height) return nullptr;
  int fileWidth = 0, fileHeight = 0;
  R_LoadImage(fileName, &pbLoadedPic, &fileWidth, &fileHeight);
  if (!pbLoadedPic) return nullptr;
  byte* pic = RE_ReSample(pbLoadedPic, fileWidth, fileHeight, buffer, width, height);
  if (!pic) return nullptr;
  if (flipVertical) {
    const size_t rowBytes = static_cast<size_t>(*width) * 4;
    // Rows are swapped in place from the outside in. With 5 rows there are 2 swaps, and the middle
    // row stays where it is.
    for (int i = 0; i < *height / 2; i++) {
      byte* top = pic + i * rowBytes;
      byte* bottom = pic + (*height - 1 - i) * rowBytes;
      for (size_t k = 0; k < rowBytes; k++) std::swap(top[k], bottom[k]);
    }
  }
  return pic;
}

void RE_TempRawImage_CleanUp() {
  if (pbLoadedPic) ri.Free(pbLoadedPic);
  // Clearing the pointer lets cleanup run repeatedly without freeing the same picture twice.
  pbLoadedPic = nullptr;
}

void RE_UploadCinematic(int cols, int rows, const byte* data, int client, qboolean dirty) {
  image_t* image = ScratchImage(client, "RE_UploadCinematic");
  if (!image) return;
  GL_Bind(image);
  // A new size needs a new texture, so the data is uploaded whatever dirty says. At the same size
  // only a dirty frame is copied, and otherwise the texture keeps its last picture.
  if (image->width != cols || image->height != rows) {
    image->width = static_cast<uint16_t>(cols);
    image->height = static_cast<uint16_t>(rows);
    qgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, cols, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering from blending in the opposite edge.
    const GLfloat wrap = glConfig.clampToEdgeAvailable ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  } else if (dirty) {
    qgl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, cols, rows, GL_RGBA, GL_UNSIGNED_BYTE, data);
  }
}

void RE_StretchRaw(int x, int y, int w, int h, int cols, int rows, const byte* data, int client,
                   qboolean dirty) {
  if (!tr.registered) return;
  // Queued commands and any open batch are finished first, since the quad below is drawn
  // immediately and must land on top of them.
  R_IssuePendingRenderCommands();
  if (tess.numIndexes) RB_EndSurface();
  qgl.Finish();
  if (!IsPowerOfTwoSide(cols) || !IsPowerOfTwoSide(rows)) {
    ri.Error(ERR_DROP, "Draw_StretchRaw: size not a power of 2: %i by %i", cols, rows);
  }
  // Tested here as well because the upload would return without binding, and the quad would then
  // show whichever texture was bound last.
  if (!ScratchImage(client, "RE_StretchRaw")) return;
  RE_UploadCinematic(cols, rows, data, client, dirty);
  if (!backEnd.projection2D) RB_SetGL2D();
  qgl.Color4f(tr.identityLight, tr.identityLight, tr.identityLight, 1.0f);
  // Coordinates stop half a texel inside each edge, at the centres of the outer texels. For 4
  // columns that is 0.125 to 0.875.
  const float s0 = 0.5f / cols, s1 = (cols - 0.5f) / cols;
  const float t0 = 0.5f / rows, t1 = (rows - 0.5f) / rows;
  qgl.Begin(GL_QUADS);
  // The first row of data goes to y and the last to y + h.
  qgl.TexCoord2f(s0, t0);
  qgl.Vertex2f(static_cast<float>(x), static_cast<float>(y));
  qgl.TexCoord2f(s1, t0);
  qgl.Vertex2f(static_cast<float>(x + w), static_cast<float>(y));
  qgl.TexCoord2f(s1, t1);
  qgl.Vertex2f(static_cast<float>(x + w), static_cast<float>(y + h));
  qgl.TexCoord2f(s0, t1);
  qgl.Vertex2f(static_cast<float>(x), static_cast<float>(y + h));
  qgl.End();
}

// Assigns just the picture slots and leaves the rest of the table as it was.
void R_FillImageSlots(rendererExport_t* re) {
  re->LoadImage = R_LoadImage;
  re->RegisterImages_LevelLoadEnd = RE_RegisterImages_LevelLoadEnd;
  re->DrawStretchRaw = RE_StretchRaw;
  re->UploadCinematic = RE_UploadCinematic;
  re->ProcessDissolve = RE_ProcessDissolve;
  re->InitDissolve = RE_InitDissolve;
  re->GetScreenShot = RE_GetScreenShot;
  re->TempRawImage_ReadFromFile = RE_TempRawImage_ReadFromFile;
  re->TempRawImage_CleanUp = RE_TempRawImage_CleanUp;
}
