// GLSL programs over the ARB shader-object entry points: building a table entry from two
// source files, switching programs and setting uniforms.
#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>

#include "core/errors.h"
#include "core/project_settings.h"
#include "files/data_stream.h"
#include "gfx3d/scene3d.h"
#include "platform/gl_context.h"
#include "window/gl_extensions.h"

namespace vantrel {

namespace {

// Shader sources larger than this are not read.
constexpr int32_t SHADER_SOURCE_LIMIT = 16 * 1024 * 1024;

// Builds GLSL programs into the scene's shader table through the ARB shader-object entry points,
// selects one as current and sets float or int uniforms on it. loadShader reads each stage's file
// with readSource, compiles it with buildStage, then attaches and links what was made. useShader
// stores the chosen index in scene->shaderProgram, which uniformLocation reads, so uniforms reach
// only the program last selected. Messages go through shaderMessage and appear only in debug mode.
// missingSupportReported limits the no-support message to the first failing call.
bool missingSupportReported = false;

void shaderMessage(const char* text) {
  if (!projectSettings().debugMode) return;
  std::string line(text ? text : "");
  line += "\n";
  debugOutput(line.c_str());
}

// The whole file (or memory block) as zero-terminated text; false when it cannot be read.
bool readSource(const StringValue& name, std::string& source) {
  DataStream stream;
  // An empty name or a failed open becomes a skipped stage in buildStage, not a failure.
  if (name.isEmpty() || !stream.openRead(name.text())) return false;
  const int32_t size = stream.streamSize();
  if (size < 0 || size > SHADER_SOURCE_LIMIT) return false;
  // std::string keeps a zero after its last byte, so c_str() is terminated even when the file is
  // not; an empty file still counts as read.
  source.assign(static_cast<std::size_t>(size), '\0');
  return size == 0 || stream.readBytes(source.data(), size);
}

void reportInfoLog(GLhandleARB object) {
  const GlExtensions& gl = glExtensions();
  if (!gl.glGetInfoLogARB) return;
  GLint length = 0;
  gl.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length <= 0) return;
  // One element beyond the reported length, zero-filled, so a terminator always fits.
  std::unique_ptr<GLcharARB[]> log(new GLcharARB[static_cast<std::size_t>(length) + 1]());
  GLsizei written = 0;
  gl.glGetInfoLogARB(object, length, &written, log.get());
  // A written count outside 0..length empties the message. For length 40 and 39 written, log[39]
  // is zeroed.
  log[written >= 0 && written <= length ? written : 0] = 0;
  shaderMessage(log.get());
}

// One stage: false when the file cannot be read (the stage is skipped) or when it does not
// compile (reported). The shader object is kept in *slot either way once made.
enum class StageResult { Skipped, Failed, Compiled };

// *slot gets the object before compiling, so a stage that fails stays in the entry until the next
// load into that index deletes it.
StageResult buildStage(const StringValue& file, GLenum type, uint32_t* slot, const char* failure) {
  std::string source;
  if (!readSource(file, source)) return StageResult::Skipped;
  const GlExtensions& gl = glExtensions();
  GLhandleARB shader = gl.glCreateShaderObjectARB(type);
  *slot = shader;
  const GLcharARB* text = source.c_str();
  gl.glShaderSourceARB(shader, 1, &text, nullptr);
  gl.glCompileShaderARB(shader);
  GLint compiled = 0;
  gl.glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
  if (compiled) return StageResult::Compiled;
  reportInfoLog(shader);
  shaderMessage(failure);
  return StageResult::Failed;
}

// -2 means nothing can be asked: there is no scene, no entry point, no selected program or no
// context. GL itself gives -1 for a name the program lacks.
GLint uniformLocation(const char* name) {
  Verivure3D* scene = scene3D();
  const GlExtensions& gl = glExtensions();
  if (!scene || !gl.glGetUniformLocationARB || scene->shaderProgram < 0 || scene->shaderProgram >= SHADER_ENTRY_COUNT ||
      !platform::hasGlContext()) {
    return -2;
  }
  return gl.glGetUniformLocationARB(scene->shaderTable[scene->shaderProgram].program, name);
}

}  // namespace

bool loadShader(int index, const StringValue& vertexFile, const StringValue& fragmentFile) {
  Verivure3D* scene = scene3D();
  if (!scene || index < 0 || index >= SHADER_ENTRY_COUNT) return false;
  const GlExtensions& gl = glExtensions();
  // A driver that names the extension but lacks one of the entry points a load calls has no
  // shader support either.
  if (!gl.glCreateShaderObjectARB || !gl.glCompileShaderARB || !gl.glLinkProgramARB || !gl.glShaderSourceARB ||
      !gl.glGetObjectParameterivARB || !gl.glCreateProgramObjectARB || !gl.glAttachObjectARB ||
      !platform::hasGlContext()) {
    if (!missingSupportReported) {
      missingSupportReported = true;
      shaderMessage("No OpenGL 2.0 Shader Support");
    }
    return false;
  }
  ShaderEntry& entry = scene->shaderTable[index];
  // Old handles are deleted and zeroed first. A load that stops before linking therefore leaves
  // program 0 in the entry, and useShader on that index then selects the fixed-function pipeline.
  for (uint32_t* handle : {&entry.program, &entry.vertexShader, &entry.fragmentShader}) {
    if (*handle && gl.glDeleteObjectARB) gl.glDeleteObjectARB(*handle);
    *handle = 0;
  }
  bool result = false;
  StageResult vertex = buildStage(vertexFile, GL_VERTEX_SHADER_ARB, &entry.vertexShader, "vertex shader failed");
  if (vertex != StageResult::Skipped) result = vertex == StageResult::Compiled;
  StageResult fragment =
      buildStage(fragmentFile, GL_FRAGMENT_SHADER_ARB, &entry.fragmentShader, "fragment shader failed");
  if (fragment != StageResult::Skipped) result = fragment == StageResult::Compiled;
  // Two unreadable files leave result false and both handles 0, so nothing is linked.
  if (!result || (!entry.vertexShader && !entry.fragmentShader)) return false;
  entry.program = gl.glCreateProgramObjectARB();
  if (entry.vertexShader) gl.glAttachObjectARB(entry.program, entry.vertexShader);
  if (entry.fragmentShader) gl.glAttachObjectARB(entry.program, entry.fragmentShader);
  gl.glLinkProgramARB(entry.program);
  GLint linked = 0;
  gl.glGetObjectParameterivARB(entry.program, GL_OBJECT_LINK_STATUS_ARB, &linked);
  if (linked) return true;
  reportInfoLog(entry.program);
  shaderMessage("link shader failed");
  return false;
}

void useShader(int index) {
  Verivure3D* scene = scene3D();
  const GlExtensions& gl = glExtensions();
  if (!scene || !gl.glUseProgramObjectARB || !platform::hasGlContext()) return;
  // An index outside the table, such as -1, selects program 0 and records -1. After that,
  // uniformLocation gives -2 and both setters do nothing.
  if (index >= 0 && index < SHADER_ENTRY_COUNT) {
    gl.glUseProgramObjectARB(scene->shaderTable[index].program);
    scene->shaderProgram = index;
  } else {
    gl.glUseProgramObjectARB(0);
    scene->shaderProgram = -1;
  }
}

void setShaderUniform(const StringValue& name, double value) {
  GLint location = uniformLocation(name.text());
  // -2 stays silent, while -1 names the uniform in debug mode; the double is narrowed to float.
  if (location == -2) return;
  if (location == -1) {
    shaderMessage("undefined uniform:");
    shaderMessage(name.text());
    return;
  }
  if (glExtensions().glUniform1fARB) glExtensions().glUniform1fARB(location, static_cast<float>(value));
}

void setShaderUniformInt(const char* name, int value) {
  GLint location = uniformLocation(name);
  // Both -1 and -2 are ignored here without a message.
  if (location >= 0 && glExtensions().glUniform1iARB) glExtensions().glUniform1iARB(location, value);
}

}  // namespace vantrel
