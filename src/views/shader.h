#pragma once

// One GLSL program built from a vertex and a fragment shader stored as
// resources under one base name (":/shaders/<name>.vs" and ".fs"). Compile
// and link diagnostics go to the log; a program that cannot be built leaves
// programObject() 0, which draws nothing. Construct and destroy with the
// OpenGL context that the program belongs to current.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class QOpenGLExtraFunctions;

class Shader {
 public:
  // initWithShadersInAppBundle: reads both sources and builds the program.
  explicit Shader(const QString& baseName);
  ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // The resource's text, or nothing when it is missing or not ASCII text.
  static std::optional<std::string> getShaderSourceFromResource(const QString& name,
                                                                const QString& extension);
  // The uniform's location, -1 (logged) when the program has no such
  // uniform or there is no program.
  int32_t getUniformLocation(const char* name);
  uint32_t programObject() const { return m_programObject; }

 private:
  // A compiled shader of the type, 0 on failure.
  uint32_t loadShader(uint32_t type, const std::string& source);
  bool newProgramObject(uint32_t vertexShader, uint32_t fragmentShader);
  bool setProgramObject();

  QOpenGLExtraFunctions* m_gl = nullptr;
  std::string m_vertexShaderSource;
  std::string m_fragmentShaderSource;
  uint32_t m_programObject = 0;
};
