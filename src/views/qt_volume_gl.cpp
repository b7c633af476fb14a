/*
 * Implements VolumeGL with Qt's OpenGL 3.3 functions. initialize must run first with the context
 * current. It refuses ES and versions below 3.3, records the size limits, and creates the
 * textures, framebuffer, depth renderbuffer, vertex array and buffer. It then builds four programs
 * and stores the ray-cast uniform locations in m_uniformLocations by slot. uploadVolumeTexture and
 * resizeRenderTargets allocate storage, and programsReady blocks every draw until all programs
 * have linked and the targets have a size. Drawing into the BackFaces target fills the texture the
 * ray-cast draw reads on unit 1; other offscreen targets fill the final texture, which
 * drawFinalTexture shows on a quad.
 */
#include "views/qt_volume_gl.h"

#include <QOpenGLContext>
#include <QtGlobal>
#include <algorithm>

#include "views/gl_matrices.h"
#include "views/shader.h"

namespace {

// The ray-casting program's uniforms in the order they are looked up, with
// their slots.
struct UniformName {
  const char* name;
  int slot;
};
// Slots 0 to 15 come from this table; kMvpDvr and kMvpBackFaces are looked up by name on their
// own.
constexpr UniformName kDvrUniforms[] = {
    {"BlendMul", QtVolumeGL::kBlendMul},
    {"ArbitraryCropPlane", QtVolumeGL::kArbitraryCropPlane},
    {"BackTexture", QtVolumeGL::kBackTexture},
    {"GradDeltaX", QtVolumeGL::kGradDeltaX},
    {"GradDeltaY", QtVolumeGL::kGradDeltaY},
    {"GradDeltaZ", QtVolumeGL::kGradDeltaZ},
    {"LightParam", QtVolumeGL::kLightParam},
    {"LightPos", QtVolumeGL::kLightPos},
    {"NearFarInfo", QtVolumeGL::kNearFarInfo},
    {"RenderType", QtVolumeGL::kRenderType},
    {"StepSize", QtVolumeGL::kStepSize},
    {"TexelCorrection", QtVolumeGL::kTexelCorrection},
    {"TransformedPosTexture", QtVolumeGL::kTransformedPosTexture},
    {"VolBoxSize", QtVolumeGL::kVolBoxSize},
    {"VolTexture", QtVolumeGL::kVolTexture},
    {"VolTexTwMul", QtVolumeGL::kVolTexTwMul},
};

// Filtering is linear and edges are clamped; the R wrap exists only for 3-D textures.
void SetTextureParameters(QOpenGLExtraFunctions& gl, GLenum target) {
  gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (target == GL_TEXTURE_3D) gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

}  // namespace

QtVolumeGL::QtVolumeGL() = default;

QtVolumeGL::~QtVolumeGL() {
  // GL names can only be deleted while a context is current, so without one nothing is released.
  if (!m_initialized || QOpenGLContext::currentContext() == nullptr) return;
  const GLuint textures[] = {m_color3DTexture, m_renderTargetTexture, m_renderTargetFinalTexture};
  glDeleteTextures(3, textures);
  glDeleteFramebuffers(1, &m_fbo);
  glDeleteRenderbuffers(1, &m_depthBuffer);
  glDeleteBuffers(1, &m_vbo);
  glDeleteVertexArrays(1, &m_vao);
}

bool QtVolumeGL::initialize() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (context == nullptr) {
    qWarning("Volume view: no current OpenGL context");
    return false;
  }
  const QSurfaceFormat format = context->format();
  // Versions compare as major * 10 + minor: 3.2 gives 32 and is refused, while 4.1 gives 41 and
  // passes.
  if (context->isOpenGLES() || format.majorVersion() * 10 + format.minorVersion() < 33) {
    qWarning("Volume view: OpenGL %d.%d%s is too old, 3.3 is needed", format.majorVersion(),
             format.minorVersion(), context->isOpenGLES() ? " ES" : "");
    return false;
  }
  initializeOpenGLFunctions();
  GLint max3D = 0, maxTexture = 0, maxRenderbuffer = 0, maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  m_max3D = max3D;
  // A render target is at once a texture, a renderbuffer and a viewport, so its edge is bounded by
  // the smallest of the four limits.
  m_maxTarget = std::min({maxTexture, maxRenderbuffer, maxViewport[0], maxViewport[1]});

  glGenTextures(1, &m_color3DTexture);
  glBindTexture(GL_TEXTURE_3D, m_color3DTexture);
  SetTextureParameters(*this, GL_TEXTURE_3D);
  glBindTexture(GL_TEXTURE_3D, 0);
  for (GLuint* texture : {&m_renderTargetTexture, &m_renderTargetFinalTexture}) {
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    SetTextureParameters(*this, GL_TEXTURE_2D);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &m_fbo);
  glGenRenderbuffers(1, &m_depthBuffer);
  glGenVertexArrays(1, &m_vao);
  glGenBuffers(1, &m_vbo);
  // This is set before the programs are built, so the destructor releases these objects even when
  // a program fails.
  m_initialized = true;

  m_shaderDVR = std::make_unique<Shader>("ShaderBasicDVR");
  m_shaderBackFaces = std::make_unique<Shader>("ShaderBackFaces");
  m_shaderLines = std::make_unique<Shader>("ShaderLines");
  m_shaderQuad = std::make_unique<Shader>("ShaderTexturedQuad");
  // Locations that are never looked up stay -1, and glUniform calls ignore them.
  m_uniformLocations.fill(-1);
  if (m_shaderDVR->programObject() != 0) {
    glUseProgram(m_shaderDVR->programObject());
    for (const UniformName& u : kDvrUniforms)
      m_uniformLocations[u.slot] = m_shaderDVR->getUniformLocation(u.name);
    m_uniformLocations[kMvpDvr] = m_shaderDVR->getUniformLocation("ModelViewProjection");
    glUseProgram(0);
  }
  if (m_shaderBackFaces->programObject() != 0)
    m_uniformLocations[kMvpBackFaces] = m_shaderBackFaces->getUniformLocation("ModelViewProjection");
  if (m_shaderLines->programObject() != 0)
    m_linesMvp = m_shaderLines->getUniformLocation("ModelViewProjection");
  if (m_shaderQuad->programObject() != 0) {
    m_quadMvp = m_shaderQuad->getUniformLocation("ModelViewProjection");
    m_quadImage = m_shaderQuad->getUniformLocation("Image");
  }
  // This is true even when a program failed; programsReady reports that case.
  return true;
}

bool QtVolumeGL::programsReady() const {
  // m_targetWidth becomes positive only after resizeRenderTargets succeeds, so nothing is drawn
  // before the targets have storage.
  return m_initialized && m_shaderDVR && m_shaderDVR->programObject() != 0 &&
         m_shaderBackFaces->programObject() != 0 && m_shaderLines->programObject() != 0 &&
         m_shaderQuad->programObject() != 0 && m_targetWidth > 0;
}

bool QtVolumeGL::uploadVolumeTexture(const VolumeTextureSize& size, const std::vector<uint8_t>& texels) {
  if (!m_initialized) return false;
  // Every edge must be positive and within the 3-D limit, and the block must hold exactly four
  // bytes (RGBA8) per texel.
  const bool fits = size.x > 0 && size.y > 0 && size.z > 0 && size.x <= m_max3D &&
                    size.y <= m_max3D && size.z <= m_max3D && texels.size() == size.texels() * 4;
  glBindTexture(GL_TEXTURE_3D, m_color3DTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (fits) {
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, size.x, size.y, size.z, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
  } else {
    // One transparent texel: the box stays empty.
    const uint8_t none[4] = {0, 0, 0, 0};
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, none);
    // An empty size empties the texture without a warning.
    if (size.texels() != 0)
      qWarning("Volume view: a %dx%dx%d texture is not possible here (largest edge %d)", size.x,
               size.y, size.z, m_max3D);
  }
  glBindTexture(GL_TEXTURE_3D, 0);
  return fits;
}

bool QtVolumeGL::resizeRenderTargets(int32_t width, int32_t height) {
  if (!m_initialized || width <= 0 || height <= 0 || width > m_maxTarget || height > m_maxTarget)
    return false;
  glBindTexture(GL_TEXTURE_2D, m_renderTargetTexture);
  // Null data only allocates storage: the back-face target is RGBA16 and the final one RGBA8, both
  // the size of the depth buffer.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, m_renderTargetFinalTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // bindTarget clamps its viewport to these sizes, and programsReady needs the width.
  m_targetWidth = width;
  m_targetHeight = height;
  return true;
}

void QtVolumeGL::bindTarget(VolumeTarget target, int32_t width, int32_t height, const Vec4f& clear) {
  if (target == VolumeTarget::Window) {
    // m_windowFramebuffer is 0 unless setWindowFramebuffer has been called.
    glBindFramebuffer(GL_FRAMEBUFFER, m_windowFramebuffer);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    // The depth buffer is attached on every bind; only the colour attachment switches between the
    // two textures.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
    const GLuint texture =
        target == VolumeTarget::BackFaces ? m_renderTargetTexture : m_renderTargetFinalTexture;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    // Targets only ever have the size they were made with.
    width = std::min(width, m_targetWidth);
    height = std::min(height, m_targetHeight);
  }
  // The upper bound is at least 1, so std::clamp gets a valid range even while m_maxTarget is
  // still 0.
  glViewport(0, 0, std::clamp(width, 0, std::max(m_maxTarget, 1)),
             std::clamp(height, 0, std::max(m_maxTarget, 1)));
  // Depth testing is off for every target, though the depth buffer is still cleared.
  glDisable(GL_DEPTH_TEST);
  glClearColor(clear.x, clear.y, clear.z, clear.w);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void QtVolumeGL::setCulling(CullMode mode) {
  if (mode == CullMode::None) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  // Back culls back faces, while Front culls front faces and leaves the box's back faces.
  glCullFace(mode == CullMode::Back ? GL_BACK : GL_FRONT);
}

void QtVolumeGL::setBlending(BlendMode mode) {
  switch (mode) {
    case BlendMode::Off:
      glDisable(GL_BLEND);
      return;
    case BlendMode::Max:
    case BlendMode::Min:
      // With GL_MIN and GL_MAX, the factors set below have no effect on the result.
      glBlendEquation(mode == BlendMode::Max ? GL_MAX : GL_MIN);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    case BlendMode::Alpha:
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
  }
  glEnable(GL_BLEND);
}

void QtVolumeGL::setRayCastUniforms(const DvrUniforms& u) {
  if (m_shaderDVR == nullptr || m_shaderDVR->programObject() == 0) return;
  // glUniform writes into the program in use, so the program is bound for these calls and unbound
  // afterwards.
  glUseProgram(m_shaderDVR->programObject());
  const auto& at = m_uniformLocations;
  // The samplers read unit 0 for the volume and unit 1 for the back-face texture, the units
  // drawBox binds them to.
  glUniform1i(at[kVolTexture], 0);
  glUniform1i(at[kBackTexture], 1);
  // Pairs each vec4 slot with its field; kTransformedPosTexture is not set here.
  const std::pair<int, const Vec4f*> vectors[] = {
      {kBlendMul, &u.blendMul},     {kRenderType, &u.renderType},
      {kVolBoxSize, &u.volBoxSize}, {kGradDeltaX, &u.gradDeltaX},
      {kGradDeltaY, &u.gradDeltaY}, {kGradDeltaZ, &u.gradDeltaZ},
      {kLightParam, &u.lightParam}, {kLightPos, &u.lightPos},
      {kNearFarInfo, &u.nearFarInfo}, {kArbitraryCropPlane, &u.arbitraryCropPlane}};
  for (const auto& [slot, v] : vectors) glUniform4f(at[slot], v->x, v->y, v->z, v->w);
  glUniform1f(at[kStepSize], u.stepSize);
  glUniform2f(at[kTexelCorrection], u.texelCorrection[0], u.texelCorrection[1]);
  glUniform2f(at[kVolTexTwMul], u.volTexTwMul[0], u.volTexTwMul[1]);
  glUseProgram(0);
}

void QtVolumeGL::Attribute(uint32_t index, int components, int stride, size_t offset) {
  // With a buffer bound to GL_ARRAY_BUFFER, the pointer argument is a byte offset into it, and the
  // layout is recorded in the bound vertex array.
  glEnableVertexAttribArray(index);
  glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offset));
}

void QtVolumeGL::Upload(const void* data, size_t bytes) {
  // The vertex array is bound so that Attribute's calls are stored in it, and it stays bound for
  // the draw; callers unbind it afterwards. The buffer is re-specified on every draw.
  glBindVertexArray(m_vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
}

void QtVolumeGL::drawBox(VolumeProgram program, Primitive primitive,
                         const std::vector<BoxVertex>& vertices, const Matrix4f& mvp) {
  if (!programsReady() || vertices.empty()) return;
  const bool rayCast = program == VolumeProgram::RayCast;
  glUseProgram(rayCast ? m_shaderDVR->programObject() : m_shaderBackFaces->programObject());
  // GL_FALSE, because Matrix4f is already column-major as GL expects.
  glUniformMatrix4fv(m_uniformLocations[rayCast ? kMvpDvr : kMvpBackFaces], 1, GL_FALSE, mvp.m);
  if (rayCast) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, m_color3DTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, m_renderTargetTexture);
  }
  // Positions go to attribute 0 and texture coordinates to attribute 1.
  Upload(vertices.data(), vertices.size() * sizeof(BoxVertex));
  Attribute(0, 3, sizeof(BoxVertex), offsetof(BoxVertex, position));
  Attribute(1, 3, sizeof(BoxVertex), offsetof(BoxVertex, texCoord));
  glDrawArrays(primitive == Primitive::Triangles ? GL_TRIANGLES : GL_TRIANGLE_FAN, 0,
               static_cast<GLsizei>(vertices.size()));
  if (rayCast) {
    // Unit 1 is unbound first while it is active, then unit 0, which stays active.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, 0);
  }
  glBindVertexArray(0);
  glUseProgram(0);
}

void QtVolumeGL::drawFinalTexture(int32_t width, int32_t height, float du, float dv) {
  if (!programsReady()) return;
  struct QuadVertex {
    float x, y, s, t;
  };
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  // The corners are in pixels, and du and dv inset the texture coordinates on both sides; du =
  // 0.01 samples s from 0.01 to 0.99.
  const QuadVertex quad[4] = {
      {0, 0, du, dv}, {w, 0, 1 - du, dv}, {w, h, 1 - du, 1 - dv}, {0, h, du, 1 - dv}};
  // Maps 0..width and 0..height onto clip space, so the quad fills a viewport of the same size.
  const Matrix4f projection = Matrix4fOrtho(0, width, 0, height, -1, 1);
  glUseProgram(m_shaderQuad->programObject());
  glUniformMatrix4fv(m_quadMvp, 1, GL_FALSE, projection.m);
  glUniform1i(m_quadImage, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m_renderTargetFinalTexture);
  // Culling is switched off so the fan's winding cannot drop the quad, and it stays off
  // afterwards.
  glDisable(GL_CULL_FACE);
  Upload(quad, sizeof(quad));
  Attribute(0, 2, sizeof(QuadVertex), 0);
  Attribute(1, 2, sizeof(QuadVertex), 2 * sizeof(float));
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

void QtVolumeGL::drawLines(const std::vector<LineVertex>& lines, const Matrix4f& mvp) {
  if (!programsReady() || lines.empty()) return;
  glUseProgram(m_shaderLines->programObject());
  glUniformMatrix4fv(m_linesMvp, 1, GL_FALSE, mvp.m);
  Upload(lines.data(), lines.size() * sizeof(LineVertex));
  Attribute(0, 3, sizeof(LineVertex), offsetof(LineVertex, position));
  Attribute(1, 4, sizeof(LineVertex), offsetof(LineVertex, color));
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size()));
  glBindVertexArray(0);
  glUseProgram(0);
}
