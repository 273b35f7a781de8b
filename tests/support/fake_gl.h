// A recording fake of the renderer's GL table: every call is kept as text ("Enable(3042)"),
// with scripted answers for the few calls that return something.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "renderer/tr_gl.h"
#include "support/fake_gl_format.h"  // fakegl::Call, the text of one call

namespace fakegl {

// The calls made since the last Reset, in order.
const std::vector<std::string>& Calls();
// How many recorded calls start with the given text (a name alone, or "Enable(3042)").
int Count(const std::string& prefix);
// The index of the first call starting with the text at or after from, or -1.
int Find(const std::string& prefix, int from = 0);
void ClearCalls();

// Errors GetError hands out, oldest first, then GL_NO_ERROR.
void QueueError(GLenum error);
// What GetIntegerv writes for a name (0 when not set).
void SetInteger(GLenum name, GLint value);

// One level handed to TexImage2D or TexSubImage2D, with a copy of its bytes when they are
// RGBA bytes (none for a texture defined without data).
struct TexUpload {
  bool sub = false;
  GLenum target = 0;
  GLint level = 0, internalFormat = 0;
  GLsizei width = 0, height = 0;
  std::string rgba;
};
// The uploads since the last Reset or ClearCalls, in order.
const std::vector<TexUpload>& Uploads();

// The colour ReadPixels fills the frame with (RGBA bytes; GL_RGB reads take the first three).
// Rows are padded to GL_PACK_ALIGNMENT (4 unless set) with 0xee bytes.
void SetFrameColour(GLubyte r, GLubyte g, GLubyte b, GLubyte a = 255);

// A table whose every slot, extensions included, records; Reset clears calls and answers.
glDispatch_t Table();
void Reset();

}  // namespace fakegl

