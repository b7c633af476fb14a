#pragma once

// The volume renderer's OpenGL, on a Qt context of the 3.3 core profile:
// the volume texture, the two render targets with their framebuffer and
// depth renderbuffer, the ray-casting and back-face programs and two small
// programs that stand in for the fixed-function pipeline (coloured lines,
// textured quads). Every size is checked against what the context serves
// before it reaches a GL call. Use it with its context current.

#include <QOpenGLExtraFunctions>
#include <array>
#include <cstdint>
#include <memory>

#include "views/volume_gl.h"
#include "views/volume_texture.h"

class Shader;

class QtVolumeGL final : public VolumeGL, protected QOpenGLExtraFunctions {
 public:
  // Slots of the ray-casting program's uniforms.
  enum UniformSlot {
    kRenderType = 0, kVolBoxSize = 1, kGradDeltaX = 2, kGradDeltaY = 3, kGradDeltaZ = 4,
    kStepSize = 5, kBlendMul = 6, kTexelCorrection = 7, kVolTexTwMul = 8, kArbitraryCropPlane = 9,
    kLightParam = 10, kLightPos = 11, kNearFarInfo = 12, kVolTexture = 13, kBackTexture = 14,
    kTransformedPosTexture = 15, kMvpDvr = 16, kMvpBackFaces = 17
  };

  QtVolumeGL();
  ~QtVolumeGL() override;
  QtVolumeGL(const QtVolumeGL&) = delete;
  QtVolumeGL& operator=(const QtVolumeGL&) = delete;

  // Creates the GL objects and programs in the current context; false when
  // the context is not one the renderer can use (logged).
  bool initialize();
  // The largest edge of a 3-D texture, and of a render target.
  int32_t max3DTextureSize() const { return m_max3D; }
  int32_t maxTargetSize() const { return m_maxTarget; }
  // Loads the volume; false (logged, texture emptied) for a size the
  // context does not serve or a block that does not hold it.
  bool uploadVolumeTexture(const VolumeTextureSize& size, const std::vector<uint8_t>& texels);
  // Re-specifies both targets and the depth buffer; false for an unusable
  // size.
  bool resizeRenderTargets(int32_t width, int32_t height);
  // The framebuffer that stands for the window (Qt's widget framebuffer).
  void setWindowFramebuffer(uint32_t framebuffer) { m_windowFramebuffer = framebuffer; }

  bool programsReady() const override;
  void bindTarget(VolumeTarget target, int32_t width, int32_t height, const Vec4f& clear) override;
  void setCulling(CullMode mode) override;
  void setBlending(BlendMode mode) override;
  void setRayCastUniforms(const DvrUniforms& uniforms) override;
  void drawBox(VolumeProgram program, Primitive primitive, const std::vector<BoxVertex>& vertices,
               const Matrix4f& mvp) override;
  void drawFinalTexture(int32_t width, int32_t height, float du, float dv) override;
  void drawLines(const std::vector<LineVertex>& lines, const Matrix4f& mvp) override;

 private:
  void Attribute(uint32_t index, int components, int stride, size_t offset);
  void Upload(const void* data, size_t bytes);

  bool m_initialized = false;
  int32_t m_max3D = 0;
  int32_t m_maxTarget = 0;
  GLuint m_color3DTexture = 0;
  GLuint m_renderTargetTexture = 0;
  GLuint m_renderTargetFinalTexture = 0;
  GLuint m_fbo = 0;
  GLuint m_depthBuffer = 0;
  GLuint m_vao = 0;
  GLuint m_vbo = 0;
  GLuint m_windowFramebuffer = 0;
  int32_t m_targetWidth = 0;
  int32_t m_targetHeight = 0;
  std::unique_ptr<Shader> m_shaderDVR;
  std::unique_ptr<Shader> m_shaderBackFaces;
  std::unique_ptr<Shader> m_shaderLines;
  std::unique_ptr<Shader> m_shaderQuad;
  std::array<GLint, 20> m_uniformLocations{};
  GLint m_linesMvp = -1;
  GLint m_quadMvp = -1;
  GLint m_quadImage = -1;
};
