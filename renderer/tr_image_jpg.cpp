// JPEG through libjpeg: decoding from memory and encoding into a growing or a fixed buffer.
// libjpeg's errors jump back to the call that started the work; nothing is thrown through it.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "renderer/tr_image_files.h"

namespace {

struct jpegError_t {
  jpeg_error_mgr pub;  // first, so libjpeg's pointer is ours
  jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void R_JPGErrorExit(j_common_ptr cinfo) {
  jpegError_t* err = reinterpret_cast<jpegError_t*>(cinfo->err);
  cinfo->err->format_message(cinfo, err->message);
  longjmp(err->escape, 1);
}

void R_JPGOutputMessage(j_common_ptr cinfo) {
  char buffer[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, buffer);
  Com_Printf("%s\n", buffer);
}

// A file cut short, or a scan cut by a marker, would otherwise decode to grey filler at whatever
// size its header claims: running out of data before the last two rows of blocks ends the decode. (The decoder reads
// ahead by a row of blocks and the upsampler's context, so a file missing no more than its end
// marker still decodes.)
void R_JPGEmitMessage(j_common_ptr cinfo, int level) {
  const int code = cinfo->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) && cinfo->is_decompressor) {
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const JDIMENSION lastRows = 2 * static_cast<JDIMENSION>(d->max_v_samp_factor) * DCTSIZE;
    if (d->output_height == 0 || d->output_height - d->output_scanline > lastRows) {
      cinfo->err->error_exit(cinfo);
    }
  }
  if (level < 0) {
    if (cinfo->err->num_warnings++ == 0) cinfo->err->output_message(cinfo);
  } else if (cinfo->err->trace_level >= level) {
    cinfo->err->output_message(cinfo);
  }
}

void InitError(jpegError_t* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = R_JPGErrorExit;
  err->pub.output_message = R_JPGOutputMessage;
  err->pub.emit_message = R_JPGEmitMessage;
  err->message[0] = 0;
}

// What survives a jump out of libjpeg lives here rather than in locals.
struct jpegDecode_t {
  jpeg_decompress_struct cinfo;
  jpegError_t err;
  byte* pixels;
};

enum class jpegResult { ok, libraryError, badFormat, tooLarge };

// Only plain data in this frame: a jump lands here and skips nothing with a destructor.
jpegResult DecodeInto(jpegDecode_t* job, const char* name, const byte* data, size_t length,
                      const imageMemory_t& mem, imageDecode_t* out) {
  job->cinfo.err = &job->err.pub;
  InitError(&job->err);
  job->pixels = nullptr;
  if (setjmp(job->err.escape)) {
    jpeg_destroy_decompress(&job->cinfo);
    if (job->pixels) mem.Free(job->pixels);
    job->pixels = nullptr;
    return jpegResult::libraryError;
  }
  jpeg_create_decompress(&job->cinfo);
  // Multi-scan files keep every coefficient of the picture: a header cannot claim without bound.
  job->cinfo.mem->max_memory_to_use = 256L << 20;
  jpeg_mem_src(&job->cinfo, data, static_cast<unsigned long>(length));
  jpeg_read_header(&job->cinfo, TRUE);
  // Before libjpeg's buffers for the picture, and ours.
  if (!R_PictureSizeFits(name, job->cinfo.image_width, job->cinfo.image_height, mem, out)) {
    return jpegResult::tooLarge;
  }
  job->cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&job->cinfo);

  const size_t width = job->cinfo.output_width;
  const size_t height = job->cinfo.output_height;
  // With the alpha filler libjpeg gives four bytes a pixel: three colours are what is asked.
  if (width == 0 || height == 0 || width * height > MAX_IMAGE_PIXELS ||
      job->cinfo.output_components != 4) {
    return jpegResult::badFormat;
  }
  job->pixels = static_cast<byte*>(mem.Alloc(width * height * 4, TAG_TEMP_WORKSPACE));
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    JSAMPROW row = job->pixels + job->cinfo.output_scanline * width * 4;
    jpeg_read_scanlines(&job->cinfo, &row, 1);
  }
  jpeg_finish_decompress(&job->cinfo);
  jpeg_destroy_decompress(&job->cinfo);
  return jpegResult::ok;
}

// The compressor's destination: a heap buffer that doubles when full, or the caller's buffer,
// which when full ends the work with the overflow flag set.
struct jpegDestination_t {
  jpeg_destination_mgr pub;
  byte* buffer;
  size_t size;
  bool growable;
  bool overflow;
};

void InitDestination(j_compress_ptr cinfo) {
  jpegDestination_t* dest = reinterpret_cast<jpegDestination_t*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = dest->size;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  jpegDestination_t* dest = reinterpret_cast<jpegDestination_t*>(cinfo->dest);
  byte* grown = dest->growable ? static_cast<byte*>(std::realloc(dest->buffer, dest->size * 2))
                               : nullptr;
  if (!grown) {
    dest->overflow = true;
    cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
  }
  dest->pub.next_output_byte = grown + dest->size;
  dest->pub.free_in_buffer = dest->size;
  dest->buffer = grown;
  dest->size *= 2;
  return TRUE;
}

void TermDestination(j_compress_ptr) {}

struct jpegEncode_t {
  jpeg_compress_struct cinfo;
  jpegError_t err;
  jpegDestination_t dest;
};

// Returns the bytes written, or -1 when libjpeg failed or a fixed buffer ran out.
long EncodeInto(jpegEncode_t* job, int quality, int width, int height, const byte* pixels,
                int padding) {
  job->cinfo.err = &job->err.pub;
  InitError(&job->err);
  job->dest.overflow = false;
  if (setjmp(job->err.escape)) {
    jpeg_destroy_compress(&job->cinfo);
    return -1;
  }
  jpeg_create_compress(&job->cinfo);
  job->dest.pub.init_destination = InitDestination;
  job->dest.pub.empty_output_buffer = EmptyOutputBuffer;
  job->dest.pub.term_destination = TermDestination;
  job->cinfo.dest = &job->dest.pub;

  job->cinfo.image_width = width;
  job->cinfo.image_height = height;
  job->cinfo.input_components = 3;
  job->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&job->cinfo);
  jpeg_set_quality(&job->cinfo, quality, TRUE);
  // Screenshots at a high quality keep their colour at full resolution.
  if (quality >= 85) {
    job->cinfo.comp_info[0].h_samp_factor = 1;
    job->cinfo.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&job->cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3 + padding;
  while (job->cinfo.next_scanline < job->cinfo.image_height) {
    JSAMPROW row = const_cast<byte*>(pixels) + (height - 1 - job->cinfo.next_scanline) * stride;
    jpeg_write_scanlines(&job->cinfo, &row, 1);
  }
  jpeg_finish_compress(&job->cinfo);
  long written = static_cast<long>(job->dest.size - job->dest.pub.free_in_buffer);
  jpeg_destroy_compress(&job->cinfo);
  return written;
}

}  // namespace

bool R_DecodeJPG(const char* name, const byte* data, size_t length, const imageMemory_t& mem,
                 imageDecode_t* out) {
  *out = imageDecode_t{};
  jpegDecode_t* job = new jpegDecode_t{};
  jpegResult result = DecodeInto(job, name, data, length, mem, out);
  if (result == jpegResult::tooLarge) {
    jpeg_destroy_decompress(&job->cinfo);
  } else if (result == jpegResult::libraryError) {
    out->error = std::string(job->err.message) + "\n";
    out->errorLevel = PRINT_ALL;
  } else if (result == jpegResult::badFormat) {
    const unsigned long long w = job->cinfo.output_width, h = job->cinfo.output_height;
    char text[MAX_QPATH + 128];
    std::snprintf(text, sizeof(text),
                  "LoadJPG: %s has an invalid image format: %llux%llu*4=%llu, components: %d", name,
                  w, h, w * h * 4, job->cinfo.output_components - 1);
    out->error = text;
    out->errorLevel = PRINT_ALL;
    jpeg_destroy_decompress(&job->cinfo);
  } else {
    out->pixels = job->pixels;
    out->width = static_cast<int>(job->cinfo.output_width);
    out->height = static_cast<int>(job->cinfo.output_height);
  }
  delete job;
  return result == jpegResult::ok;
}

std::string R_EncodeJPG(int quality, int width, int height, const byte* pixels, int padding) {
  jpegEncode_t* job = new jpegEncode_t{};
  job->dest.size = 65536;
  job->dest.buffer = static_cast<byte*>(std::malloc(job->dest.size));
  job->dest.growable = true;
  std::string file;
  if (job->dest.buffer) {
    long written = EncodeInto(job, quality, width, height, pixels, padding);
    if (written > 0) file.assign(reinterpret_cast<char*>(job->dest.buffer), written);
    else Com_Printf("%s\n", job->err.message);
  }
  std::free(job->dest.buffer);
  delete job;
  return file;
}

int RE_SaveJPGToBuffer(byte* buffer, size_t bufferSize, int quality, int width, int height,
                       const byte* pixels, int padding) {
  jpegEncode_t* job = new jpegEncode_t{};
  job->dest.buffer = buffer;
  job->dest.size = bufferSize;
  job->dest.growable = false;
  long written = EncodeInto(job, quality, width, height, pixels, padding);
  bool overflow = job->dest.overflow;
  std::string message = job->err.message;
  delete job;
  // Raised only now that libjpeg's frames are gone.
  if (overflow) {
    Com_Error(ERR_FATAL, "Output buffer for encoded JPEG image has insufficient size of %d bytes",
              static_cast<int>(bufferSize));
  }
  if (written < 0) {
    Com_Printf("%s\n", message.c_str());
    return 0;
  }
  return static_cast<int>(written);
}
