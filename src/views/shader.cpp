/*
 * Builds a GLSL program from a vertex source and a fragment source read from the Qt resources
 * under :/shaders/. It uses the extra functions of the context current at construction. The
 * constructor reads both files; setProgramObject then compiles each through loadShader and links
 * them in newProgramObject. Any failure leaves the program object 0, which callers test through
 * programObject(). The program is deleted only when a context is current at destruction.
 */
#include "views/shader.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QtGlobal>
#include <algorithm>
#include <vector>

namespace {

// The log adds its own line feed: a text that ends in line breaks would
// leave empty lines behind the message.
std::string WithoutTrailingLineBreaks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The info log of a shader or program, empty when there is none.
template <typename GetLength, typename GetLog>
std::string InfoLog(GetLength getLength, GetLog getLog) {
  GLint length = 0;
  getLength(&length);
  // GL counts the terminating zero in the length; the extra zero byte keeps the text terminated in
  // any case.
  if (length <= 0) return {};
  std::vector<char> log(size_t(length) + 1, '\0');
  getLog(length, log.data());
  return WithoutTrailingLineBreaks(log.data());
}

}  // namespace

Shader::Shader(const QString& baseName) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  // Without a current context m_gl stays null, and loadShader then returns 0, so no program is
  // built.
  if (context != nullptr) m_gl = context->extraFunctions();
  const auto vertex = getShaderSourceFromResource(baseName, "vs");
  // A missing or refused source returns without a warning.
  if (!vertex) return;
  const auto fragment = getShaderSourceFromResource(baseName, "fs");
  if (!fragment) return;
  m_vertexShaderSource = *vertex;
  m_fragmentShaderSource = *fragment;
  if (!setProgramObject())
    qWarning(">> WARNING: Failed to load GLSL \"%s\" fragment & vertex shaders!",
             qUtf8Printable(baseName));
}

Shader::~Shader() {
  if (m_programObject != 0 && m_gl != nullptr && QOpenGLContext::currentContext() != nullptr)
    m_gl->glDeleteProgram(m_programObject);
  m_programObject = 0;
}

std::optional<std::string> Shader::getShaderSourceFromResource(const QString& name,
                                                               const QString& extension) {
  QFile file(QStringLiteral(":/shaders/%1.%2").arg(name, extension));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Besides NUL, bytes with the high bit set are refused below, so only ASCII sources load.
  const QByteArray bytes = file.readAll();
  // The source is handed to the compiler as one zero-terminated string.
  if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0' || (c & 0x80) != 0; }))
    return std::nullopt;
  return bytes.toStdString();
}

uint32_t Shader::loadShader(uint32_t type, const std::string& source) {
  if (m_gl == nullptr) return 0;
  const GLuint shader = m_gl->glCreateShader(type);
  if (shader == 0) return 0;
  const char* text = source.c_str();
  // A null length array means the text runs up to its terminating zero.
  m_gl->glShaderSource(shader, 1, &text, nullptr);
  m_gl->glCompileShader(shader);
  const std::string log =
      InfoLog([&](GLint* n) { m_gl->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, n); },
              [&](GLint n, char* out) { m_gl->glGetShaderInfoLog(shader, n, nullptr, out); });
  // The log is printed on success as well, so compiler warnings show.
  if (!log.empty()) qWarning(">> Shader compile log:\n%s", log.c_str());
  GLint compiled = 0;
  m_gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == 0) {
    // The whole source is printed with the failure.
    qWarning(">> Failed to compile shader %s", WithoutTrailingLineBreaks(source).c_str());
    m_gl->glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool Shader::newProgramObject(uint32_t vertexShader, uint32_t fragmentShader) {
  // m_gl is non-null here, because both shaders came from loadShader, which returns 0 without it.
  m_programObject = m_gl->glCreateProgram();
  // The program keeps both shaders alive once they are attached.
  m_gl->glAttachShader(m_programObject, vertexShader);
  // A failed link below deletes the program, which releases both shaders with it.
  m_gl->glDeleteShader(vertexShader);
  m_gl->glAttachShader(m_programObject, fragmentShader);
  m_gl->glDeleteShader(fragmentShader);
  m_gl->glLinkProgram(m_programObject);
  const GLuint program = m_programObject;
  const std::string log =
      InfoLog([&](GLint* n) { m_gl->glGetProgramiv(program, GL_INFO_LOG_LENGTH, n); },
              [&](GLint n, char* out) { m_gl->glGetProgramInfoLog(program, n, nullptr, out); });
  if (!log.empty()) qWarning(">> Program link log:\n%s", log.c_str());
  GLint linked = 0;
  m_gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == 0) {
    qWarning(">> Failed to link program 0x%lx", static_cast<unsigned long>(program));
    m_gl->glDeleteProgram(program);
    // Zero marks the failure for programObject() and keeps the destructor from deleting the
    // program a second time.
    m_programObject = 0;
    return false;
  }
  return true;
}

bool Shader::setProgramObject() {
  const uint32_t vertexShader = loadShader(GL_VERTEX_SHADER, m_vertexShaderSource);
  if (vertexShader == 0) return false;
  const uint32_t fragmentShader = loadShader(GL_FRAGMENT_SHADER, m_fragmentShaderSource);
  if (fragmentShader == 0) {
    // The vertex shader was not attached yet, so it is deleted here.
    m_gl->glDeleteShader(vertexShader);
    return false;
  }
  return newProgramObject(vertexShader, fragmentShader);
}

int32_t Shader::getUniformLocation(const char* name) {
  const GLint location =
      m_programObject != 0 ? m_gl->glGetUniformLocation(m_programObject, name) : -1;
  // -1 also comes back for a name the linker dropped as unused, and whenever there is no program.
  if (location == -1) qWarning(">> WARNING: No such uniform named \"%s\"", name);
  return location;
}
