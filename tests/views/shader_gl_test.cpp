// The shader programs' log lines on a real OpenGL context: every line as
// the log shows it, without an empty line behind it.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "support/gl_context_fixture.h"
#include "views/shader.h"

namespace {

// Points at the running test's lines only between SetUp and TearDown; while it is null the handler
// records nothing.
std::vector<std::string>* g_shaderLogLines = nullptr;

// Replaces Qt's message handler for each test: it ignores the message type and context and keeps
// only the text, so every Qt message during the test becomes one entry in lines.
void RecordShaderLogLine(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (g_shaderLogLines != nullptr) g_shaderLogLines->push_back(message.toStdString());
}

class ShaderLog : public kvtest::GLContextTest {
 protected:
  void SetUp() override {
    GLContextTest::SetUp();
    // The pointer is set before the handler is installed, so a message that comes right after
    // installing is already recorded.
    g_shaderLogLines = &lines;
    m_previous = qInstallMessageHandler(RecordShaderLogLine);
  }
  void TearDown() override {
    // Puts back whichever handler was active before SetUp, then clears the pointer so no later
    // message reaches a destroyed vector.
    qInstallMessageHandler(m_previous);
    g_shaderLogLines = nullptr;
    GLContextTest::TearDown();
  }
  // ASSERT stops at the first empty line, so back() is never read on an empty string.
  void ExpectNoLineEndsInALineBreak() {
    for (const std::string& line : lines) {
      ASSERT_FALSE(line.empty());
      EXPECT_NE(line.back(), '\n') << line;
    }
  }

  std::vector<std::string> lines;
  QtMessageHandler m_previous = nullptr;
};

TEST_F(ShaderLog, AProgramThatBuildsLogsOnlyMissingUniforms) {
  Shader shader("ShaderBasicDVR");
  EXPECT_NE(shader.programObject(), 0u);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(shader.getUniformLocation("noSuchUniform"), -1);
  EXPECT_EQ(lines, std::vector<std::string>{">> WARNING: No such uniform named \"noSuchUniform\""});
}

TEST_F(ShaderLog, AFailedCompileLogsItsLinesAndTheWarning) {
  Shader shader("ShaderBroken");
  EXPECT_EQ(shader.programObject(), 0u);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(),
            ">> WARNING: Failed to load GLSL \"ShaderBroken\" fragment & vertex shaders!");
  // The failure line carries the source, which ends in a line feed.
  const std::string failed = lines[lines.size() - 2];
  // rfind with position 0 matches only at the start, so this checks the line begins with the
  // prefix.
  EXPECT_EQ(failed.rfind(">> Failed to compile shader #version 330 core", 0), 0u) << failed;
  EXPECT_NE(failed.find("undeclaredColour;\n}"), std::string::npos) << failed;
  ExpectNoLineEndsInALineBreak();
}

TEST_F(ShaderLog, AMissingResourceLogsNothing) {
  Shader shader("NoSuchShader");
  EXPECT_EQ(shader.programObject(), 0u);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
