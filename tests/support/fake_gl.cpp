// The recording fake GL: each slot formats its call into the log; GetError, GetIntegerv,
// GetString, GenLists, GenTextures and GenProgramsARB give scripted or counted answers, and
// texture uploads keep a copy of their bytes; ReadPixels reads a frame of one colour.
#include "support/fake_gl.h"

#include <cstring>

namespace fakegl {
namespace {

// Stands in for a GL driver: Table hands out functions that log their calls as text, and some of
// them also answer from scripted state. The log, uploads, queued errors, integers, frame colour
// and name counter are shared by the whole process, so what one test leaves there reaches the next
// unless Reset runs between them. Count and Find search the log by prefix.
std::vector<std::string> calls;
std::vector<TexUpload> uploads;
std::deque<GLenum> errors;
std::map<GLenum, GLint> integers;
GLubyte frameColour[4];
// One counter serves lists, textures and programs, so a name identifies one object between resets.
// It starts at 1 because GL reserves texture and program name 0.
GLuint nextName = 1;

template <typename R, typename... A>
R Record(const char* name, A... args) {
  calls.push_back(Call(name, args...));
  if constexpr (!std::is_void_v<R>) return R{};
}

// Each slot hands its arguments to a recorder that knows the slot's name.
#define FAKE_GL_SLOT(ret, name, params, args) \
  ret Fake##name params { return FakeRecord##name args; }

// The slot macro gets its arguments as one parenthesised list and cannot put the name in front of
// them, so a recorder for each slot adds the name.
#define FAKE_GL_RECORDER(ret, name, params, args)           \
  template <typename... A>                                   \
  ret FakeRecord##name(A... a) {                             \
    return Record<ret>(#name, a...);                         \
  }
// Recorders come first, since each slot's body calls its own.
R_GL_FUNCS(FAKE_GL_RECORDER)
R_GL_FUNCS(FAKE_GL_SLOT)
#undef FAKE_GL_RECORDER
#undef FAKE_GL_SLOT

GLenum AnswerGetError() {
  calls.push_back("GetError()");
  // Errors come out oldest first, one a call, so a caller that reads until GL_NO_ERROR empties the
  // queue and stops.
  if (errors.empty()) return GL_NO_ERROR;
  GLenum e = errors.front();
  errors.pop_front();
  return e;
}

void AnswerGetIntegerv(GLenum pname, GLint* params) {
  calls.push_back(Call("GetIntegerv", pname));
  auto it = integers.find(pname);
  *params = it == integers.end() ? 0 : it->second;
}

const GLubyte* AnswerGetString(GLenum name) {
  calls.push_back(Call("GetString", name));
  return reinterpret_cast<const GLubyte*>("fake");
}

GLuint AnswerGenLists(GLsizei range) {
  calls.push_back(Call("GenLists", range));
  // With the counter at 1, a range of 3 returns 1 and leaves 4 as the next name.
  GLuint first = nextName;
  nextName += range;
  return first;
}

void AnswerGenTextures(GLsizei n, GLuint* names) {
  calls.push_back(Call("GenTextures", n));
  for (GLsizei i = 0; i < n; i++) names[i] = nextName++;
}

void AnswerGenProgramsARB(GLsizei n, GLuint* names) {
  calls.push_back(Call("GenProgramsARB", n));
  for (GLsizei i = 0; i < n; i++) names[i] = nextName++;
}

// Deletion calls record the names they were given rather than a pointer.
void AnswerDeleteTextures(GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; i++) calls.push_back(Call("DeleteTextures", 1, names[i]));
}

void AnswerDeleteProgramsARB(GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; i++) calls.push_back(Call("DeleteProgramsARB", 1, names[i]));
}

void KeepUpload(TexUpload upload, GLenum format, GLenum type, const GLvoid* pixels) {
  // Other formats and null pixels still leave an upload record, with its rgba empty.
  if (pixels && format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
    upload.rgba.assign(static_cast<const char*>(pixels),
                       static_cast<size_t>(upload.width) * upload.height * 4);
  }
  uploads.push_back(std::move(upload));
}

void AnswerTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                      GLsizei height, GLint border, GLenum format, GLenum type,
                      const GLvoid* pixels) {
  calls.push_back(Call("TexImage2D", target, level, internalFormat, width, height, border,
                       format, type, pixels));
  KeepUpload({false, target, level, internalFormat, width, height, {}}, format, type, pixels);
}

void AnswerTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                         GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
  calls.push_back(Call("TexSubImage2D", target, level, x, y, width, height, format, type, pixels));
  // The offset x, y is only in the call log; the record's internal format is 0.
  KeepUpload({true, target, level, 0, width, height, {}}, format, type, pixels);
}

void AnswerReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      GLvoid* pixels) {
  calls.push_back(Call("ReadPixels", x, y, width, height, format, type, pixels));
  const int bytes = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 0;
  if (!bytes || type != GL_UNSIGNED_BYTE || !pixels) return;
  const GLint align = integers[GL_PACK_ALIGNMENT] > 0 ? integers[GL_PACK_ALIGNMENT] : 1;
  // Rounds a row up to the pack alignment: 3 RGB pixels take 9 bytes, which at alignment 4 become
  // 12. The caller's buffer must hold height times this, the last row's padding included.
  const size_t rowBytes = (static_cast<size_t>(width) * bytes + align - 1) / align * align;
  GLubyte* out = static_cast<GLubyte*>(pixels);
  for (GLsizei row = 0; row < height; row++, out += rowBytes) {
    // Bytes past the row's last pixel keep 0xee, so padding can be told from picture data.
    std::memset(out, 0xee, rowBytes);
    for (GLsizei i = 0; i < width; i++) std::memcpy(out + i * bytes, frameColour, bytes);
  }
}

}  // namespace

void SetFrameColour(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  frameColour[0] = r;
  frameColour[1] = g;
  frameColour[2] = b;
  frameColour[3] = a;
}

const std::vector<std::string>& Calls() { return calls; }
const std::vector<TexUpload>& Uploads() { return uploads; }

int Count(const std::string& prefix) {
  int n = 0;
  for (const std::string& c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// Passing the last hit plus one as from continues the search.
int Find(const std::string& prefix, int from) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(calls.size()); i++) {
    if (calls[i].compare(0, prefix.size(), prefix) == 0) return i;
  }
  return -1;
}

// Queued errors, integers and the name counter stay as they are.
void ClearCalls() {
  calls.clear();
  uploads.clear();
}
void QueueError(GLenum error) { errors.push_back(error); }
void SetInteger(GLenum name, GLint value) { integers[name] = value; }

glDispatch_t Table() {
  glDispatch_t table{};
#define FAKE_GL_ENTRY(ret, name, params, args) table.name = Fake##name;
  // Fills the whole table with plain recorders first; the assignments below then replace the slots
  // that need real answers, so they must come after it.
  R_GL_FUNCS(FAKE_GL_ENTRY)
#undef FAKE_GL_ENTRY
  table.GetError = AnswerGetError;
  table.GetIntegerv = AnswerGetIntegerv;
  table.GetString = AnswerGetString;
  table.GenLists = AnswerGenLists;
  table.GenTextures = AnswerGenTextures;
  table.GenProgramsARB = AnswerGenProgramsARB;
  table.DeleteTextures = AnswerDeleteTextures;
  table.DeleteProgramsARB = AnswerDeleteProgramsARB;
  table.TexImage2D = AnswerTexImage2D;
  table.TexSubImage2D = AnswerTexSubImage2D;
  table.ReadPixels = AnswerReadPixels;
  return table;
}

void Reset() {
  calls.clear();
  uploads.clear();
  errors.clear();
  integers.clear();
  // A position of -1 is how GL reports that a program string loaded without error.
  integers[GL_PROGRAM_ERROR_POSITION_ARB] = -1;
  integers[GL_PACK_ALIGNMENT] = 4;
  SetFrameColour(0, 0, 0);
  nextName = 1;
}

}  // namespace fakegl
