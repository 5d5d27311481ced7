/* adpcm_block: the Python face of libadpcm-block, on its public C header only.
 *
 * Every coding call runs with the GIL released, so Python threads code in parallel; while it is
 * released the call holds a reference to every array it reads or writes and a buffer view of
 * every bytes-like input, so no other thread can free or resize them under it.
 *
 * Failures are exceptions of one family, adpcm_block.Error, whose `code` is the library's
 * adpcm_block_error value (None for a fault the module finds before any library call: an input
 * that is not an int16 array, or has the wrong number of dimensions). ArgumentError (also a
 * ValueError) is a bad argument; FileError (also an OSError) is a file call's failure or
 * refusal, with the library's message naming the file. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <string.h>

#include "adpcm_block.h"

#ifndef ADPCM_BLOCK_PYTHON_VERSION
#  error "the build defines ADPCM_BLOCK_PYTHON_VERSION, the project version"
#endif

/* A file call's message buffer; a longer message is cut by the library. */
#define REPORT_MESSAGE_BYTES 1024
/* Bytes of one 64-frame piece of 16-bit PCM per channel. */
#define PIECE_BYTES_PER_CHANNEL (ADPCM_BLOCK_FRAMES_PER_BLOCK * 2)

static PyObject* ErrorType;         /* adpcm_block.Error */
static PyObject* ArgumentErrorType; /* adpcm_block.ArgumentError(Error, ValueError) */
static PyObject* FileErrorType;     /* adpcm_block.FileError(Error, OSError) */

/* ---- Errors --------------------------------------------------------------------------------- */

/* Raises `type` with the message and the attribute code (an int, or None when code_object is
 * NULL). Returns NULL for the caller to return. */
static PyObject* RaiseWithCode(PyObject* type, PyObject* code_object, const char* message) {
  PyObject* exception = PyObject_CallFunction(type, "s", message);
  if (exception == NULL) return NULL;
  if (PyObject_SetAttrString(exception, "code", code_object != NULL ? code_object : Py_None) < 0) {
    Py_DECREF(exception);
    return NULL;
  }
  PyErr_SetObject(type, exception);
  Py_DECREF(exception);
  return NULL;
}

/* The class a library code is raised as: the file calls' own codes (100 and up) as FileError,
 * a fault of the caller's arguments as ArgumentError, the rest (out of memory, internal) as
 * Error itself. */
static PyObject* TypeForCode(adpcm_block_error code) {
  if ((int)code >= 100) return FileErrorType;
  switch (code) {
    case ADPCM_BLOCK_ERROR_NULL_POINTER:
    case ADPCM_BLOCK_ERROR_CHANNELS:
    case ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL:
    case ADPCM_BLOCK_ERROR_STEP_INDEX:
    case ADPCM_BLOCK_ERROR_OPTION:
    case ADPCM_BLOCK_ERROR_CALL_ORDER:
    case ADPCM_BLOCK_ERROR_PARTIAL_BLOCK:
    case ADPCM_BLOCK_ERROR_PARTIAL_PIECE:
    case ADPCM_BLOCK_ERROR_BUFFER_POSITION:
      return ArgumentErrorType;
    default:
      return ErrorType;
  }
}

/* Raises the exception of a library code; message NULL or empty takes the library's text. */
static PyObject* RaiseLibraryError(adpcm_block_error code, const char* message) {
  PyObject* code_object = PyLong_FromLong((long)code);
  if (code_object == NULL) return NULL;
  RaiseWithCode(TypeForCode(code),
                code_object, message != NULL && message[0] != '\0' ? message
                                                                  : adpcm_block_strerror(code));
  Py_DECREF(code_object);
  return NULL;
}

/* ArgumentError for a fault the module finds itself, with the library code it amounts to. */
static PyObject* RaiseArgument(adpcm_block_error code, const char* format, ...) {
  char message[256];
  va_list arguments;
  va_start(arguments, format);
  PyOS_vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  PyObject* code_object = PyLong_FromLong((long)code);
  if (code_object == NULL) return NULL;
  RaiseWithCode(ArgumentErrorType, code_object, message);
  Py_DECREF(code_object);
  return NULL;
}

/* ---- Options -------------------------------------------------------------------------------- */

static const struct {
  const char* name;
  int kernel;
} KernelNames[] = {
    {"auto", ADPCM_BLOCK_KERNEL_AUTO},     {"scalar", ADPCM_BLOCK_KERNEL_SCALAR},
    {"avx2", ADPCM_BLOCK_KERNEL_AVX2},     {"avx512", ADPCM_BLOCK_KERNEL_AVX512},
    {"neon", ADPCM_BLOCK_KERNEL_NEON},
};

/* Fills options from the keyword values; quality and workers go to the library unchecked where it
 * checks them itself (quality above 9, workers above 4 give its ADPCM_BLOCK_ERROR_OPTION), so
 * every range has one home. Returns 0, or -1 with an exception set. */
static int MakeOptions(adpcm_block_options* options, const char* kernel, int quality,
                       Py_ssize_t workers) {
  adpcm_block_options_init(options);
  size_t i;
  for (i = 0; i < sizeof KernelNames / sizeof KernelNames[0]; ++i) {
    if (strcmp(kernel, KernelNames[i].name) == 0) break;
  }
  if (i == sizeof KernelNames / sizeof KernelNames[0]) {
    RaiseArgument(ADPCM_BLOCK_ERROR_OPTION,
                  "unknown kernel '%.100s' (auto, scalar, avx2, avx512 or neon)", kernel);
    return -1;
  }
  options->kernel = KernelNames[i].kernel;
  /* A negative count would wrap to a huge unsigned one, which the library refuses as well; the
   * clamp keeps the value passed within unsigned. */
  if (workers < 0 || (size_t)workers > (size_t)ADPCM_BLOCK_MAX_WORKERS) {
    workers = (Py_ssize_t)ADPCM_BLOCK_MAX_WORKERS + 1;
  }
  options->workers = (unsigned)workers;
  options->quality = quality;
  return 0;
}

/* ---- Block calls ---------------------------------------------------------------------------- */

/* The int16 array of pcm as the encoder takes it: C-contiguous, aligned, in host order (a copy
 * when pcm is not), 1-d for mono or (frames, 2) for stereo. NULL with an exception set. */
static PyArrayObject* PcmArray(PyObject* pcm, int* channels) {
  if (!PyArray_Check(pcm)) {
    return (PyArrayObject*)RaiseWithCode(ArgumentErrorType, NULL,
                                         "pcm must be a numpy.ndarray of dtype int16");
  }
  PyArrayObject* given = (PyArrayObject*)pcm;
  if (PyArray_TYPE(given) != NPY_INT16) {
    return (PyArrayObject*)RaiseWithCode(ArgumentErrorType, NULL,
                                         "pcm must have dtype int16");
  }
  const int dimensions = PyArray_NDIM(given);
  if (dimensions == 1) {
    *channels = 1;
  } else if (dimensions == 2) {
    const npy_intp columns = PyArray_DIM(given, 1);
    if (columns != 2) {
      return (PyArrayObject*)RaiseArgument(
          ADPCM_BLOCK_ERROR_CHANNELS,
          "a 2-d pcm array is stereo and has 2 columns, not %zd (mono is a 1-d array)",
          (Py_ssize_t)columns);
    }
    *channels = 2;
  } else {
    return (PyArrayObject*)RaiseWithCode(
        ArgumentErrorType, NULL, "pcm must be 1-d (mono) or 2-d of shape (frames, 2) (stereo)");
  }
  /* Steals the descriptor reference; returns pcm itself, with a new reference, when it is
   * already in the required form. */
  return (PyArrayObject*)PyArray_FromArray(given, PyArray_DescrFromType(NPY_INT16),
                                           NPY_ARRAY_IN_ARRAY);
}

static PyObject* Encode(PyObject* module, PyObject* args, PyObject* kwargs) {
  (void)module;
  static char* keywords[] = {"pcm", "quality", "kernel", "workers", NULL};
  PyObject* pcm = NULL;
  int quality = 0;
  const char* kernel = "auto";
  Py_ssize_t workers = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$isn:encode", keywords, &pcm, &quality,
                                   &kernel, &workers)) {
    return NULL;
  }
  adpcm_block_options options;
  if (MakeOptions(&options, kernel, quality, workers) < 0) return NULL;
  int channels = 0;
  PyArrayObject* array = PcmArray(pcm, &channels);
  if (array == NULL) return NULL;

  const size_t frames = (size_t)PyArray_DIM(array, 0);
  const size_t whole_pieces = frames / ADPCM_BLOCK_FRAMES_PER_BLOCK;
  const size_t tail_frames = frames % ADPCM_BLOCK_FRAMES_PER_BLOCK;
  const size_t block_bytes = adpcm_block_block_bytes(channels);
  const size_t pieces = whole_pieces + (tail_frames != 0 ? 1 : 0);
  if (pieces > (size_t)PY_SSIZE_T_MAX / block_bytes) {
    Py_DECREF(array);
    return PyErr_NoMemory();
  }
  PyObject* blocks = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)(pieces * block_bytes));
  if (blocks == NULL) {
    Py_DECREF(array);
    return NULL;
  }
  const int16_t* samples = (const int16_t*)PyArray_DATA(array);
  uint8_t* out = (uint8_t*)PyBytes_AS_STRING(blocks);
  adpcm_block_error error = ADPCM_BLOCK_OK;
  /* The whole pieces straight from the array, then the short last one from a copy completed with
   * silence, the step indices carried over: the blocks one call on the padded whole would give. */
  Py_BEGIN_ALLOW_THREADS
  uint8_t step_index[2] = {0, 0};
  error = adpcm_block_encode(channels, samples, whole_pieces * ADPCM_BLOCK_FRAMES_PER_BLOCK, out,
                             whole_pieces * block_bytes, NULL, step_index, &options);
  if (error == ADPCM_BLOCK_OK && tail_frames != 0) {
    int16_t last[ADPCM_BLOCK_FRAMES_PER_BLOCK * 2] = {0};
    memcpy(last, samples + whole_pieces * ADPCM_BLOCK_FRAMES_PER_BLOCK * (size_t)channels,
           tail_frames * (size_t)channels * sizeof(int16_t));
    error = adpcm_block_encode(channels, last, ADPCM_BLOCK_FRAMES_PER_BLOCK,
                               out + whole_pieces * block_bytes, block_bytes, NULL, step_index,
                               &options);
  }
  Py_END_ALLOW_THREADS
  Py_DECREF(array);
  if (error != ADPCM_BLOCK_OK) {
    Py_DECREF(blocks);
    return RaiseLibraryError(error, NULL);
  }
  return blocks;
}

static PyObject* Decode(PyObject* module, PyObject* args, PyObject* kwargs) {
  (void)module;
  static char* keywords[] = {"blocks", "channels", "kernel", NULL};
  Py_buffer view;
  int channels = 0;
  const char* kernel = "auto";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*i|$s:decode", keywords, &view, &channels,
                                   &kernel)) {
    return NULL;
  }
  adpcm_block_options options;
  if (MakeOptions(&options, kernel, 0, 0) < 0) {
    PyBuffer_Release(&view);
    return NULL;
  }
  const size_t block_bytes = adpcm_block_block_bytes(channels);
  if (block_bytes == 0) {
    PyBuffer_Release(&view);
    return RaiseLibraryError(ADPCM_BLOCK_ERROR_CHANNELS, NULL);
  }
  const size_t size = (size_t)view.len;
  if (size % block_bytes != 0) {
    PyBuffer_Release(&view);
    return RaiseLibraryError(ADPCM_BLOCK_ERROR_PARTIAL_BLOCK, NULL);
  }
  const size_t frames = size / block_bytes * ADPCM_BLOCK_FRAMES_PER_BLOCK;
  npy_intp shape[2] = {(npy_intp)frames, 2};
  PyArrayObject* pcm = (PyArrayObject*)PyArray_SimpleNew(channels, shape, NPY_INT16);
  if (pcm == NULL) {
    PyBuffer_Release(&view);
    return NULL;
  }
  adpcm_block_error error = ADPCM_BLOCK_OK;
  int16_t* samples = (int16_t*)PyArray_DATA(pcm);
  Py_BEGIN_ALLOW_THREADS
  error = adpcm_block_decode(channels, (const uint8_t*)view.buf, size, samples, frames, NULL,
                             &options);
  Py_END_ALLOW_THREADS
  PyBuffer_Release(&view);
  if (error != ADPCM_BLOCK_OK) {
    Py_DECREF(pcm);
    return RaiseLibraryError(error, NULL);
  }
  return (PyObject*)pcm;
}

/* ---- File calls ----------------------------------------------------------------------------- */

typedef adpcm_block_error (*FileCall)(const char*, const char*, int, const adpcm_block_options*,
                                      adpcm_block_file_report*);

/* Runs a file call on two paths (bytes from PyUnicode_FSConverter). A refusal leaves the report
 * empty, so its message is the library's text with the input's name. */
static PyObject* RunFileCall(FileCall call, PyObject* input, PyObject* output, int channels,
                             const adpcm_block_options* options) {
  char message[REPORT_MESSAGE_BYTES];
  message[0] = '\0';
  adpcm_block_file_report report;
  adpcm_block_file_report_init(&report, message, sizeof message);
  const char* input_path = PyBytes_AS_STRING(input);
  const char* output_path = PyBytes_AS_STRING(output);
  adpcm_block_error error = ADPCM_BLOCK_OK;
  Py_BEGIN_ALLOW_THREADS
  error = call(input_path, output_path, channels, options, &report);
  Py_END_ALLOW_THREADS
  if (error == ADPCM_BLOCK_OK) Py_RETURN_NONE;
  if (message[0] == '\0' && (int)error >= 100) {
    PyOS_snprintf(message, sizeof message, "%s: %s", adpcm_block_strerror(error), input_path);
  }
  return RaiseLibraryError(error, message);
}

static PyObject* EncodeFile(PyObject* module, PyObject* args, PyObject* kwargs) {
  (void)module;
  static char* keywords[] = {"wave_path", "block_path", "channels", "quality", "kernel", "workers",
                             NULL};
  PyObject* wave_path = NULL;
  PyObject* block_path = NULL;
  int channels = 0;
  int quality = 0;
  const char* kernel = "auto";
  Py_ssize_t workers = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&O&i|$isn:encode_file", keywords,
                                   PyUnicode_FSConverter, &wave_path, PyUnicode_FSConverter,
                                   &block_path, &channels, &quality, &kernel, &workers)) {
    Py_XDECREF(wave_path);
    return NULL;
  }
  PyObject* result = NULL;
  adpcm_block_options options;
  if (MakeOptions(&options, kernel, quality, workers) == 0) {
    result = RunFileCall(adpcm_block_encode_file, wave_path, block_path, channels, &options);
  }
  Py_DECREF(wave_path);
  Py_DECREF(block_path);
  return result;
}

static PyObject* DecodeFile(PyObject* module, PyObject* args, PyObject* kwargs) {
  (void)module;
  static char* keywords[] = {"block_path", "wave_path", "channels", "kernel", "workers", NULL};
  PyObject* block_path = NULL;
  PyObject* wave_path = NULL;
  int channels = 0;
  const char* kernel = "auto";
  Py_ssize_t workers = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&O&i|$sn:decode_file", keywords,
                                   PyUnicode_FSConverter, &block_path, PyUnicode_FSConverter,
                                   &wave_path, &channels, &kernel, &workers)) {
    Py_XDECREF(block_path);
    return NULL;
  }
  PyObject* result = NULL;
  adpcm_block_options options;
  if (MakeOptions(&options, kernel, 0, workers) == 0) {
    result = RunFileCall(adpcm_block_decode_file, block_path, wave_path, channels, &options);
  }
  Py_DECREF(block_path);
  Py_DECREF(wave_path);
  return result;
}

/* ---- Stream objects ------------------------------------------------------------------------- */

/* One type serves both directions: the calls of the encoder and the decoder have the same
 * shapes, and a Stream holds a table of them. */
typedef struct StreamCalls {
  const char* type_name; /* "Encoder" or "Decoder", for messages */
  adpcm_block_error (*create)(int, const adpcm_block_options*, void**);
  void (*destroy)(void*);
  adpcm_block_error (*write)(void*, adpcm_block_in*, adpcm_block_out*);
  adpcm_block_error (*flush)(void*, adpcm_block_out*, size_t*);
  adpcm_block_error (*reset)(void*);
  /* Output bytes per input byte, as a fraction, for the first guess of an output size. */
  size_t out_per, in_per;
} StreamCalls;

typedef struct {
  PyObject_HEAD
  const StreamCalls* calls;
  void* coder; /* NULL once closed */
  /* Set while a call runs with the GIL released: the library's object must not be used by two
   * threads at once, so a second thread's call is refused rather than let in. Read and written
   * with the GIL held only. */
  int busy;
} Stream;

/* The casts give the library's typed calls the void* shape of the table; the object pointer
 * passed is always the one the same family's create made. */
static adpcm_block_error EncoderCreate(int channels, const adpcm_block_options* options,
                                       void** coder) {
  adpcm_block_encoder* encoder = NULL;
  const adpcm_block_error error = adpcm_block_encoder_create(channels, options, &encoder);
  *coder = encoder;
  return error;
}
static void EncoderFree(void* coder) { adpcm_block_encoder_free(coder); }
static adpcm_block_error EncoderWrite(void* coder, adpcm_block_in* in, adpcm_block_out* out) {
  return adpcm_block_encoder_write(coder, in, out);
}
static adpcm_block_error EncoderFlush(void* coder, adpcm_block_out* out, size_t* remaining) {
  return adpcm_block_encoder_flush(coder, out, remaining);
}
static adpcm_block_error EncoderReset(void* coder) { return adpcm_block_encoder_reset(coder); }

static adpcm_block_error DecoderCreate(int channels, const adpcm_block_options* options,
                                       void** coder) {
  adpcm_block_decoder* decoder = NULL;
  const adpcm_block_error error = adpcm_block_decoder_create(channels, options, &decoder);
  *coder = decoder;
  return error;
}
static void DecoderFree(void* coder) { adpcm_block_decoder_free(coder); }
static adpcm_block_error DecoderWrite(void* coder, adpcm_block_in* in, adpcm_block_out* out) {
  return adpcm_block_decoder_write(coder, in, out);
}
static adpcm_block_error DecoderFlush(void* coder, adpcm_block_out* out, size_t* remaining) {
  return adpcm_block_decoder_flush(coder, out, remaining);
}
static adpcm_block_error DecoderReset(void* coder) { return adpcm_block_decoder_reset(coder); }

/* 36 block bytes per 128 PCM bytes per channel, and back. */
static const StreamCalls EncoderCalls = {"Encoder",    EncoderCreate, EncoderFree, EncoderWrite,
                                         EncoderFlush, EncoderReset,  9,           32};
static const StreamCalls DecoderCalls = {"Decoder",    DecoderCreate, DecoderFree, DecoderWrite,
                                         DecoderFlush, DecoderReset,  32,          9};

/* Refuses a call on a closed stream or on one another thread is using. */
static int StreamUsable(Stream* self) {
  if (self->coder == NULL) {
    PyErr_Format(PyExc_ValueError, "operation on a closed %s", self->calls->type_name);
    return 0;
  }
  if (self->busy) {
    PyErr_Format(PyExc_RuntimeError, "the %s is in use by another thread",
                 self->calls->type_name);
    return 0;
  }
  return 1;
}

static int StreamInit(Stream* self, PyObject* args, PyObject* kwargs, const StreamCalls* calls,
                      int takes_quality) {
  static char* encoder_keywords[] = {"channels", "quality", "kernel", "workers", NULL};
  static char* decoder_keywords[] = {"channels", "kernel", "workers", NULL};
  int channels = 0;
  int quality = 0;
  const char* kernel = "auto";
  Py_ssize_t workers = 0;
  int parsed = takes_quality
                   ? PyArg_ParseTupleAndKeywords(args, kwargs, "i|$isn:Encoder", encoder_keywords,
                                                 &channels, &quality, &kernel, &workers)
                   : PyArg_ParseTupleAndKeywords(args, kwargs, "i|$sn:Decoder", decoder_keywords,
                                                 &channels, &kernel, &workers);
  if (!parsed) return -1;
  if (self->busy) {
    PyErr_Format(PyExc_RuntimeError, "the %s is in use by another thread", calls->type_name);
    return -1;
  }
  adpcm_block_options options;
  if (MakeOptions(&options, kernel, quality, workers) < 0) return -1;
  void* coder = NULL;
  const adpcm_block_error error = calls->create(channels, &options, &coder);
  if (error != ADPCM_BLOCK_OK) {
    RaiseLibraryError(error, NULL);
    return -1;
  }
  /* __init__ called again on a live object replaces its stream. */
  if (self->coder != NULL) self->calls->destroy(self->coder);
  self->calls = calls;
  self->coder = coder;
  return 0;
}

static int EncoderInit(PyObject* self, PyObject* args, PyObject* kwargs) {
  return StreamInit((Stream*)self, args, kwargs, &EncoderCalls, 1);
}
static int DecoderInit(PyObject* self, PyObject* args, PyObject* kwargs) {
  return StreamInit((Stream*)self, args, kwargs, &DecoderCalls, 0);
}

static PyObject* StreamNew(PyTypeObject* type, const StreamCalls* calls) {
  Stream* self = (Stream*)type->tp_alloc(type, 0);
  if (self == NULL) return NULL;
  self->calls = calls;
  self->coder = NULL;
  self->busy = 0;
  return (PyObject*)self;
}
static PyObject* EncoderNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  (void)args;
  (void)kwargs;
  return StreamNew(type, &EncoderCalls);
}
static PyObject* DecoderNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  (void)args;
  (void)kwargs;
  return StreamNew(type, &DecoderCalls);
}

static void StreamDealloc(PyObject* object) {
  Stream* self = (Stream*)object;
  if (self->coder != NULL) self->calls->destroy(self->coder);
  self->coder = NULL;
  Py_TYPE(object)->tp_free(object);
}

/* Grows *output to hold at least `needed` bytes. Returns 0, or -1 with an exception set (and
 * *output freed). */
static int Grow(PyObject** output, size_t needed) {
  size_t size = (size_t)PyBytes_GET_SIZE(*output);
  while (size < needed) {
    if (size > (size_t)PY_SSIZE_T_MAX / 2) {
      Py_CLEAR(*output);
      PyErr_NoMemory();
      return -1;
    }
    size *= 2;
  }
  return _PyBytes_Resize(output, (Py_ssize_t)size);
}

/* Runs write (data not NULL) or flush until the input is taken or the stream is done, growing the
 * output as the library asks for room; returns the bytes made. */
static PyObject* StreamRun(Stream* self, const Py_buffer* data) {
  const StreamCalls* calls = self->calls;
  size_t guess = 4096;
  if (data != NULL) {
    const size_t size = (size_t)data->len;
    guess += size / calls->in_per * calls->out_per;
  }
  PyObject* output = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)guess);
  if (output == NULL) return NULL;
  adpcm_block_in in = {data != NULL ? data->buf : NULL, data != NULL ? (size_t)data->len : 0, 0};
  adpcm_block_out out = {NULL, 0, 0};
  size_t remaining = 1;
  adpcm_block_error error = ADPCM_BLOCK_OK;
  self->busy = 1;
  for (;;) {
    out.dst = PyBytes_AS_STRING(output);
    out.size = (size_t)PyBytes_GET_SIZE(output);
    const size_t in_before = in.pos;
    const size_t out_before = out.pos;
    Py_BEGIN_ALLOW_THREADS
    error = data != NULL ? calls->write(self->coder, &in, &out)
                         : calls->flush(self->coder, &out, &remaining);
    Py_END_ALLOW_THREADS
    if (error != ADPCM_BLOCK_OK) break;
    /* Done when the input is taken (or the flush has nothing left) and the output was not
     * filled: a full output may mean more is waiting for room. */
    const int taken = data != NULL ? in.pos == in.size : remaining == 0;
    if (taken && out.pos < out.size) break;
    if (in.pos == in_before && out.pos == out_before && out.pos < out.size) {
      /* No progress with room to spare: nothing more will come. */
      break;
    }
    if (out.pos == out.size && Grow(&output, out.size * 2) < 0) break;
  }
  self->busy = 0;
  if (output == NULL) return NULL;
  if (error != ADPCM_BLOCK_OK) {
    Py_DECREF(output);
    return RaiseLibraryError(error, NULL);
  }
  if (_PyBytes_Resize(&output, (Py_ssize_t)out.pos) < 0) return NULL;
  return output;
}

static PyObject* StreamWrite(PyObject* object, PyObject* argument) {
  Stream* self = (Stream*)object;
  Py_buffer data;
  if (PyObject_GetBuffer(argument, &data, PyBUF_SIMPLE) < 0) return NULL;
  PyObject* result = StreamUsable(self) ? StreamRun(self, &data) : NULL;
  PyBuffer_Release(&data);
  return result;
}

static PyObject* StreamFlush(PyObject* object, PyObject* unused) {
  (void)unused;
  Stream* self = (Stream*)object;
  if (!StreamUsable(self)) return NULL;
  return StreamRun(self, NULL);
}

static PyObject* StreamReset(PyObject* object, PyObject* unused) {
  (void)unused;
  Stream* self = (Stream*)object;
  if (!StreamUsable(self)) return NULL;
  const adpcm_block_error error = self->calls->reset(self->coder);
  if (error != ADPCM_BLOCK_OK) return RaiseLibraryError(error, NULL);
  Py_RETURN_NONE;
}

static PyObject* StreamClose(PyObject* object, PyObject* unused) {
  (void)unused;
  Stream* self = (Stream*)object;
  if (self->busy) {
    PyErr_Format(PyExc_RuntimeError, "the %s is in use by another thread",
                 self->calls->type_name);
    return NULL;
  }
  if (self->coder != NULL) self->calls->destroy(self->coder);
  self->coder = NULL;
  Py_RETURN_NONE;
}

static PyObject* StreamEnter(PyObject* object, PyObject* unused) {
  (void)unused;
  Stream* self = (Stream*)object;
  if (!StreamUsable(self)) return NULL;
  Py_INCREF(object);
  return object;
}

static PyObject* StreamExit(PyObject* object, PyObject* args) {
  (void)args;
  return StreamClose(object, NULL);
}

static PyObject* StreamClosed(PyObject* object, void* unused) {
  (void)unused;
  return PyBool_FromLong(((Stream*)object)->coder == NULL);
}

static PyMethodDef EncoderMethods[] = {
    {"write", StreamWrite, METH_O,
     "write(data) -> bytes\n\nTakes 16-bit little-endian PCM bytes (any bytes-like object, split "
     "anywhere, inside a sample too; stereo interleaved left, right) and returns the blocks "
     "completed so far (often none: blocks are coded in batches)."},
    {"flush", StreamFlush, METH_NOARGS,
     "flush() -> bytes\n\nEnds the stream and returns the remaining blocks, a short last piece "
     "completed with silence. A write after it raises ArgumentError; reset() starts anew."},
    {"reset", StreamReset, METH_NOARGS,
     "reset()\n\nDrops everything held and starts a new stream from step index 0."},
    {"close", StreamClose, METH_NOARGS,
     "close()\n\nFrees the encoder; further calls raise ValueError. Closing twice is allowed."},
    {"__enter__", StreamEnter, METH_NOARGS, NULL},
    {"__exit__", StreamExit, METH_VARARGS, "Closes the encoder, without a flush."},
    {NULL, NULL, 0, NULL},
};

static PyMethodDef DecoderMethods[] = {
    {"write", StreamWrite, METH_O,
     "write(data) -> bytes\n\nTakes block file bytes (any bytes-like object, split anywhere) and "
     "returns the 16-bit little-endian PCM bytes decoded so far."},
    {"flush", StreamFlush, METH_NOARGS,
     "flush() -> bytes\n\nEnds the stream and returns the remaining PCM bytes. When the input "
     "ended inside a block it raises ArgumentError (code 8) and drops that block's bytes; a "
     "second flush then returns the frames of the whole blocks before it."},
    {"reset", StreamReset, METH_NOARGS, "reset()\n\nDrops everything held and starts anew."},
    {"close", StreamClose, METH_NOARGS,
     "close()\n\nFrees the decoder; further calls raise ValueError. Closing twice is allowed."},
    {"__enter__", StreamEnter, METH_NOARGS, NULL},
    {"__exit__", StreamExit, METH_VARARGS, "Closes the decoder, without a flush."},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef StreamGetSet[] = {
    {"closed", StreamClosed, NULL, "True once close() has been called.", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyTypeObject EncoderType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "adpcm_block.Encoder",
    .tp_basicsize = sizeof(Stream),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Encoder(channels, quality=0, kernel='auto', workers=0)\n\n"
              "The stream encoder: PCM bytes in, block bytes out, in any split. Its blocks are "
              "those encode() gives for the whole stream. Usable in a with statement, which "
              "closes it (without a flush).",
    .tp_new = EncoderNew,
    .tp_init = EncoderInit,
    .tp_dealloc = StreamDealloc,
    .tp_methods = EncoderMethods,
    .tp_getset = StreamGetSet,
};

static PyTypeObject DecoderType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "adpcm_block.Decoder",
    .tp_basicsize = sizeof(Stream),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Decoder(channels, kernel='auto', workers=0)\n\n"
              "The stream decoder: block bytes in, 16-bit little-endian PCM bytes out, in any "
              "split. Usable in a with statement, which closes it (without a flush).",
    .tp_new = DecoderNew,
    .tp_init = DecoderInit,
    .tp_dealloc = StreamDealloc,
    .tp_methods = DecoderMethods,
    .tp_getset = StreamGetSet,
};

/* ---- The module ----------------------------------------------------------------------------- */

static PyObject* LibraryVersion(PyObject* module, PyObject* unused) {
  (void)module;
  (void)unused;
  return PyUnicode_FromString(adpcm_block_version_string());
}

static PyMethodDef ModuleMethods[] = {
    {"encode", (PyCFunction)(void (*)(void))Encode, METH_VARARGS | METH_KEYWORDS,
     "encode(pcm, *, quality=0, kernel='auto', workers=0) -> bytes\n\n"
     "Encodes a numpy int16 array, shape (frames,) for mono or (frames, 2) for stereo, into "
     "blocks of 64 frames, the step indices starting at 0; a short last piece is completed with "
     "silence. An array that is not C-contiguous, aligned and in host byte order is copied "
     "first. quality 0..9 (QUALITY_DEFAULT is the programs' choice when one is offered); every "
     "kernel and worker count gives the same bytes."},
    {"decode", (PyCFunction)(void (*)(void))Decode, METH_VARARGS | METH_KEYWORDS,
     "decode(blocks, channels, *, kernel='auto') -> numpy.ndarray\n\n"
     "Decodes whole blocks (any bytes-like object) into an int16 array of shape (frames,) for "
     "mono or (frames, 2) for stereo, 64 frames per block."},
    {"encode_file", (PyCFunction)(void (*)(void))EncodeFile, METH_VARARGS | METH_KEYWORDS,
     "encode_file(wave_path, block_path, channels, *, quality=0, kernel='auto', workers=0)\n\n"
     "Encodes a WAVE file into a block file as the programs do; the output appears whole or not "
     "at all. Paths are str, bytes or os.PathLike. A failure or refusal raises FileError (an "
     "OSError) with the library's code and message."},
    {"decode_file", (PyCFunction)(void (*)(void))DecodeFile, METH_VARARGS | METH_KEYWORDS,
     "decode_file(block_path, wave_path, channels, *, kernel='auto', workers=0)\n\n"
     "Decodes a block file into a WAVE file as the programs do; errors as encode_file."},
    {"library_version", LibraryVersion, METH_NOARGS,
     "library_version() -> str\n\nThe version of the libadpcm-block this module runs with."},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef ModuleDefinition = {
    PyModuleDef_HEAD_INIT,
    "adpcm_block",
    "16-bit PCM to and from headerless IMA ADPCM blocks (libadpcm-block).\n\n"
    "A block codes 64 frames: 36 bytes mono, 72 stereo. Errors are adpcm_block.Error, with the "
    "library's error code in .code; ArgumentError is also a ValueError, FileError an OSError.",
    -1,
    ModuleMethods,
    NULL,
    NULL,
    NULL,
    NULL,
};

/* Adds an exception class built on `bases` (a tuple) to the module. NULL on failure. */
static PyObject* AddException(PyObject* module, const char* name, const char* doc,
                              PyObject* bases) {
  char qualified[64];
  PyOS_snprintf(qualified, sizeof qualified, "adpcm_block.%s", name);
  PyObject* type = PyErr_NewExceptionWithDoc(qualified, doc, bases, NULL);
  if (type == NULL) return NULL;
  if (PyModule_AddObjectRef(module, name, type) < 0) {
    Py_DECREF(type);
    return NULL;
  }
  return type;
}

PyMODINIT_FUNC PyInit_adpcm_block(void) {
  import_array();
  if (PyType_Ready(&EncoderType) < 0 || PyType_Ready(&DecoderType) < 0) return NULL;
  PyObject* module = PyModule_Create(&ModuleDefinition);
  if (module == NULL) return NULL;

  PyObject* bases = NULL;
  ErrorType = AddException(module, "Error",
                           "A failure of libadpcm-block; code is the library's error code, or "
                           "None for a fault found before any library call.",
                           PyExc_Exception);
  if (ErrorType == NULL) goto fail;
  bases = PyTuple_Pack(2, ErrorType, PyExc_ValueError);
  if (bases == NULL) goto fail;
  ArgumentErrorType = AddException(module, "ArgumentError",
                                   "A bad argument: channels, options, quality, a partial block, "
                                   "an array of the wrong type or shape.",
                                   bases);
  Py_CLEAR(bases);
  if (ArgumentErrorType == NULL) goto fail;
  bases = PyTuple_Pack(2, ErrorType, PyExc_OSError);
  if (bases == NULL) goto fail;
  FileErrorType = AddException(module, "FileError",
                               "A file call's failure (cannot open, create, read, write) or "
                               "refusal (not a WAVE file, ...), with the library's message.",
                               bases);
  Py_CLEAR(bases);
  if (FileErrorType == NULL) goto fail;

  if (PyModule_AddObjectRef(module, "Encoder", (PyObject*)&EncoderType) < 0 ||
      PyModule_AddObjectRef(module, "Decoder", (PyObject*)&DecoderType) < 0 ||
      PyModule_AddStringConstant(module, "__version__", ADPCM_BLOCK_PYTHON_VERSION) < 0 ||
      PyModule_AddIntConstant(module, "QUALITY_DEFAULT", ADPCM_BLOCK_QUALITY_DEFAULT) < 0 ||
      PyModule_AddIntConstant(module, "QUALITY_MAX", ADPCM_BLOCK_QUALITY_MAX) < 0 ||
      PyModule_AddIntConstant(module, "FRAMES_PER_BLOCK", ADPCM_BLOCK_FRAMES_PER_BLOCK) < 0) {
    goto fail;
  }
  return module;

fail:
  Py_XDECREF(bases);
  Py_DECREF(module);
  return NULL;
}
