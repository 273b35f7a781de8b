// The one table every GL call of the renderer goes through, core and extension entry points
// alike, so tests can put a recording fake under the back end or run it on Mesa.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// X(result, name, parameters, arguments): the GL entry point gl<name>.
#define R_GL_CORE_FUNCS(X)                                                                      \
  X(void, AlphaFunc, (GLenum func, GLclampf ref), (func, ref))                                  \
  X(void, ArrayElement, (GLint i), (i))                                                         \
  X(void, Begin, (GLenum mode), (mode))                                                         \
  X(void, BindTexture, (GLenum target, GLuint texture), (target, texture))                      \
  X(void, BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                      \
  X(void, CallList, (GLuint list), (list))                                                      \
  X(void, Clear, (GLbitfield mask), (mask))                                                     \
  X(void, ClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))           \
  X(void, ClearDepth, (GLclampd depth), (depth))                                                \
  X(void, ClearStencil, (GLint s), (s))                                                         \
  X(void, ClipPlane, (GLenum plane, const GLdouble* equation), (plane, equation))               \
  X(void, Color3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))                                \
  X(void, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                  \
  X(void, Color4ubv, (const GLubyte* v), (v))                                                   \
  X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))        \
  X(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr),           \
    (size, type, stride, ptr))                                                                  \
  X(void, CopyTexImage2D,                                                                       \
    (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,        \
     GLsizei height, GLint border),                                                             \
    (target, level, internalformat, x, y, width, height, border))                               \
  X(void, CopyTexSubImage2D,                                                                    \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, \
     GLsizei height),                                                                           \
    (target, level, xoffset, yoffset, x, y, width, height))                                     \
  X(void, CullFace, (GLenum mode), (mode))                                                      \
  X(void, DeleteLists, (GLuint list, GLsizei range), (list, range))                             \
  X(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                   \
  X(void, DepthFunc, (GLenum func), (func))                                                     \
  X(void, DepthMask, (GLboolean flag), (flag))                                                  \
  X(void, DepthRange, (GLclampd zNear, GLclampd zFar), (zNear, zFar))                           \
  X(void, Disable, (GLenum cap), (cap))                                                         \
  X(void, DisableClientState, (GLenum cap), (cap))                                              \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))           \
  X(void, DrawBuffer, (GLenum mode), (mode))                                                    \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),       \
    (mode, count, type, indices))                                                               \
  X(void, Enable, (GLenum cap), (cap))                                                          \
  X(void, EnableClientState, (GLenum cap), (cap))                                               \
  X(void, End, (), ())                                                                          \
  X(void, EndList, (), ())                                                                      \
  X(void, Finish, (), ())                                                                       \
  X(void, Fogf, (GLenum pname, GLfloat param), (pname, param))                                  \
  X(void, Fogfv, (GLenum pname, const GLfloat* params), (pname, params))                        \
  X(void, Fogi, (GLenum pname, GLint param), (pname, param))                                    \
  X(GLuint, GenLists, (GLsizei range), (range))                                                 \
  X(void, GenTextures, (GLsizei n, GLuint* textures), (n, textures))                            \
  X(GLenum, GetError, (), ())                                                                   \
  X(void, GetIntegerv, (GLenum pname, GLint* params), (pname, params))                          \
  X(const GLubyte*, GetString, (GLenum name), (name))                                           \
  X(void, LineWidth, (GLfloat width), (width))                                                  \
  X(void, LoadIdentity, (), ())                                                                 \
  X(void, LoadMatrixf, (const GLfloat* m), (m))                                                 \
  X(void, MatrixMode, (GLenum mode), (mode))                                                    \
  X(void, NewList, (GLuint list, GLenum mode), (list, mode))                                    \
  X(void, Ortho,                                                                                \
    (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,              \
     GLdouble zFar),                                                                            \
    (left, right, bottom, top, zNear, zFar))                                                    \
  X(void, PolygonMode, (GLenum face, GLenum mode), (face, mode))                                \
  X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                      \
  X(void, PopMatrix, (), ())                                                                    \
  X(void, PushMatrix, (), ())                                                                   \
  X(void, ReadPixels,                                                                           \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,               \
     GLvoid* pixels),                                                                           \
    (x, y, width, height, format, type, pixels))                                                \
  X(void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))          \
  X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))    \
  X(void, ShadeModel, (GLenum mode), (mode))                                                    \
  X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                \
  X(void, StencilMask, (GLuint mask), (mask))                                                   \
  X(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))           \
  X(void, TexCoord2f, (GLfloat s, GLfloat t), (s, t))                                           \
  X(void, TexCoord2fv, (const GLfloat* v), (v))                                                 \
  X(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr),        \
    (size, type, stride, ptr))                                                                  \
  X(void, TexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))        \
  X(void, TexImage2D,                                                                           \
    (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,           \
     GLint border, GLenum format, GLenum type, const GLvoid* pixels),                           \
    (target, level, internalFormat, width, height, border, format, type, pixels))               \
  X(void, TexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))  \
  X(void, TexParameterfv, (GLenum target, GLenum pname, const GLfloat* params),                 \
    (target, pname, params))                                                                    \
  X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))    \
  X(void, TexSubImage2D,                                                                        \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,   \
     GLenum format, GLenum type, const GLvoid* pixels),                                         \
    (target, level, xoffset, yoffset, width, height, format, type, pixels))                     \
  X(void, Translatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                             \
  X(void, Vertex2f, (GLfloat x, GLfloat y), (x, y))                                             \
  X(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                               \
  X(void, Vertex3fv, (const GLfloat* v), (v))                                                   \
  X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr),          \
    (size, type, stride, ptr))                                                                  \
  X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// Extension entry points: null while the platform found no such extension.
#define R_GL_EXT_FUNCS(X)                                                                       \
  X(void, ActiveTextureARB, (GLenum texture), (texture))                                        \
  X(void, ClientActiveTextureARB, (GLenum texture), (texture))                                  \
  X(void, MultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t), (target, s, t))            \
  X(void, LockArraysEXT, (GLint first, GLsizei count), (first, count))                          \
  X(void, UnlockArraysEXT, (), ())                                                              \
  X(void, ProgramStringARB, (GLenum target, GLenum format, GLsizei len, const GLvoid* string),  \
    (target, format, len, string))                                                              \
  X(void, BindProgramARB, (GLenum target, GLuint program), (target, program))                   \
  X(void, DeleteProgramsARB, (GLsizei n, const GLuint* programs), (n, programs))                \
  X(void, GenProgramsARB, (GLsizei n, GLuint* programs), (n, programs))                         \
  X(void, ProgramEnvParameter4fARB,                                                             \
    (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w),                  \
    (target, index, x, y, z, w))                                                                \
  X(void, CombinerParameterfvNV, (GLenum pname, const GLfloat* params), (pname, params))        \
  X(void, CombinerParameteriNV, (GLenum pname, GLint param), (pname, param))                    \
  X(void, CombinerInputNV,                                                                      \
    (GLenum stage, GLenum portion, GLenum variable, GLenum input, GLenum mapping,               \
     GLenum componentUsage),                                                                    \
    (stage, portion, variable, input, mapping, componentUsage))                                 \
  X(void, CombinerOutputNV,                                                                     \
    (GLenum stage, GLenum portion, GLenum abOutput, GLenum cdOutput, GLenum sumOutput,          \
     GLenum scale, GLenum bias, GLboolean abDotProduct, GLboolean cdDotProduct,                 \
     GLboolean muxSum),                                                                         \
    (stage, portion, abOutput, cdOutput, sumOutput, scale, bias, abDotProduct, cdDotProduct,    \
     muxSum))                                                                                   \
  X(void, FinalCombinerInputNV,                                                                 \
    (GLenum variable, GLenum input, GLenum mapping, GLenum componentUsage),                     \
    (variable, input, mapping, componentUsage))

// Joins both lists for code that needs every entry point. The lists stay apart because
// R_CoreGLDispatch expands the core one alone into gl<name> symbols, which the linked library must
// have. An extension moved to the core list would need such a symbol at link time, and a core
// function moved to the extension list would be left null by R_CoreGLDispatch. Nothing separates
// the entries, so the macro passed as X has to bring its own semicolon or comma.
#define R_GL_FUNCS(X) R_GL_CORE_FUNCS(X) R_GL_EXT_FUNCS(X)

// A plain struct of function pointers, so a whole table is copied by assignment, as
// R_SetGLDispatch does, and an empty initializer makes all slots null. Callers go through the core
// slots without a test, so a table must be in place before the first GL call. An extension slot
// can be null even then and has to be tested first, as R_ResetBindings does with ActiveTextureARB
// before it touches the second texture unit. A fake table for tests needs the core slots that the
// tested code reaches, and may leave extensions null to stand for a card without them.
typedef struct {
// Turns one list entry into one member. X(void, BindTexture, (GLenum target, GLuint texture),
// (target, texture)) becomes void(*BindTexture)(GLenum target, GLuint texture); and is called as
// qgl.BindTexture(...). The parameter list brings its own parentheses, which is why none are
// written around params. The args column is not used here; it holds the bare names for a macro
// that must pass the call on, such as a recording wrapper. The macro is removed right after the
// struct so that its name does not leak into the files that include this header.
#define R_GL_MEMBER(ret, name, params, args) ret(*name) params;
  // The members come out in list order, core first and extensions after. A new entry in either
  // list gets its slot here without further work, but not its value: a core entry is filled by
  // R_CoreGLDispatch from the same list, while an extension must also be assigned by hand in
  // OpenWindow, or its slot stays null in the real window. Code that fills a table should use the
  // member names, as both of those do, so that the order of the lists does not matter.
  R_GL_FUNCS(R_GL_MEMBER)
#undef R_GL_MEMBER
} glDispatch_t;

// The renderer's GL. All null until R_SetGLDispatch or the window's start fills it.
extern glDispatch_t qgl;

// Puts a whole table under the renderer (the real GL, or a test's fake).
void R_SetGLDispatch(const glDispatch_t& table);
// The core entry points of the linked GL library, with the extension slots null.
glDispatch_t R_CoreGLDispatch();
