/*
 * Ties a document's Z stack to a GPU volume texture and draws it each frame. setDocument works out
 * the slice count and texture size, capped by the 3D texture limit only once m_gl exists, so
 * initializeGL calls it again after setting up GL. A texture is built on the CPU into
 * m_pendingTexels and then uploaded with the context current; m_textureDirty connects the two
 * steps and lets paintGL finish work that was asked for before GL was ready. paintGL resizes the
 * render targets when the widget size changes and hands a VolumeFrame to RenderVolumeFrame.
 */
#include "views/basic_opengl_view.h"

#include <QTimer>
#include <QtGlobal>

#include "app/document/hlv_document.h"
#include "base/result_codes.h"
#include "views/gl_surface_format.h"
#include "views/qt_volume_gl.h"
#include "views/volume_best_fit.h"

BasicOpenGLView::BasicOpenGLView(QWidget* parent) : QOpenGLWidget(parent) {
  setFormat(VolumeSurfaceFormat());
  setFocusPolicy(Qt::StrongFocus);
  // paintGL compares the widget size against these values to decide whether to resize the render
  // targets.
  m_lastViewWidth = width();
  m_lastViewHeight = height();
  ComputeFadeAlphaLUT(m_fadeAlphaLUT, 3);
}

BasicOpenGLView::~BasicOpenGLView() {
  // The timers stop first, so no tick can reach the GL objects while they are being released.
  releaseOGL();
  if (m_gl) {
    // The GL objects go with the context they were made in.
    makeCurrent();
    m_gl.reset();
    doneCurrent();
  }
}

void BasicOpenGLView::setDocument(HLVDocument* document) {
  m_document = document;
  // The previous document's layers and texture must not be reused.
  m_layerCache.clear();
  m_textureDirty = true;
  m_slicesCnt = 0;
  m_textureSize = {};
  m_textureTwMul = 1.0;
  if (document == nullptr || document->inputFile() == nullptr) return;
  const SKvImageAttributes& a = *document->inputFile()->imageAttributes();
  // A negative Z loop size counts as zero slices.
  m_slicesCnt = std::max(document->inputFile()->experiment()->zStackLoopSize, 0);
  // Without GL the cap is 0. initializeGL calls this method again to apply the real limit.
  m_textureSize = VolumeTextureSizeFor(a.uiWidth, a.uiHeight, m_slicesCnt,
                                       m_gl ? m_gl->max3DTextureSize() : 0);
}

void BasicOpenGLView::setVolumeBoxSizes(double zScale) {
  m_boxSizes = {};
  if (m_document != nullptr && m_document->inputFile() != nullptr) {
    const SKvImageAttributes& a = *m_document->inputFile()->imageAttributes();
    m_boxSizes = VolumeBoxSizesFor(a.uiWidth, a.uiHeight, m_slicesCnt, zScale);
  }
  // The change is announced even when there is no document and the box stays empty.
  viewChanged(true);
}

void BasicOpenGLView::updateFromDoc() {
  // Every update of the document comes here (playback ticks of other loops,
  // redraws, moves along Z): the texture is built again only when the
  // planes of its stack or the display LUT changed.
  if (m_glReady && !m_textureDirty && m_document != nullptr &&
      VolumeTextureInputsOf(*m_document, m_textureSize, m_slicesCnt) == m_builtInputs)
    return;
  m_textureDirty = true;
  // The dirty flag makes initializeGL or the first paintGL do the build.
  if (!m_glReady) return;  // the first frame builds it
  // The build runs on the CPU without the context; only the upload needs it to be current.
  BuildTexture();
  makeCurrent();
  UploadTexture();
  doneCurrent();
  update();
}

void BasicOpenGLView::BuildTexture() {
  m_pendingTexels.clear();
  m_builtInputs = {};
  if (m_document == nullptr || m_textureSize.texels() == 0) return;
  // The inputs are recorded before the build, so a failed build counts as current and is not tried
  // again until the inputs change.
  m_builtInputs = VolumeTextureInputsOf(*m_document, m_textureSize, m_slicesCnt);
  ++m_textureBuilds;
  const int rc = BuildVolumeTexture(*m_document, m_textureSize, m_slicesCnt, m_fadeAlphaLUT,
                                    m_pendingTexels, &m_layerCache);
  if (rc != KV_OK)
    qWarning("Volume view: the %dx%dx%d texture cannot be built (%d)", m_textureSize.x,
             m_textureSize.y, m_textureSize.z, rc);
}

void BasicOpenGLView::UploadTexture() {
  // An empty texel vector is uploaded too, for example when there is no document.
  m_gl->uploadVolumeTexture(m_textureSize, m_pendingTexels);
  m_pendingTexels.clear();
  // Frees the CPU copy once the GPU holds the texels.
  m_pendingTexels.shrink_to_fit();
  m_textureDirty = false;
}

void BasicOpenGLView::setRenderMode(int32_t mode) {
  m_settings.renderMode = mode;
  viewChanged(true);
}

void BasicOpenGLView::setRenderFlags(uint32_t flags) {
  m_settings.renderFlags = flags;
  viewChanged(true);
}

void BasicOpenGLView::renderTargetSize(int32_t& width, int32_t& height) const {
  width = m_renderTargetWidth;
  height = m_renderTargetHeight;
}

bool BasicOpenGLView::renderingReady() const {
  // m_glReady is set only after m_gl is created, so the pointer is valid when the check gets this
  // far.
  return m_glReady && m_gl->programsReady();
}

void BasicOpenGLView::CalcRenderTargetSizes() {
  CalcRenderTargetSize(m_lastViewWidth, m_lastViewHeight, m_interactiveMode,
                       m_gl ? m_gl->maxTargetSize() : 0, m_renderTargetWidth, m_renderTargetHeight);
}

void BasicOpenGLView::initializeGL() {
  m_gl = std::make_unique<QtVolumeGL>();
  // When this fails, paintGL draws nothing.
  m_glReady = m_gl->initialize();
  if (!m_glReady) return;
  // The texture may now be capped by what this GL serves.
  setDocument(m_document);
  m_lastViewWidth = width();
  m_lastViewHeight = height();
  CalcRenderTargetSizes();
  m_gl->resizeRenderTargets(m_renderTargetWidth, m_renderTargetHeight);
  // Guarded so that a repeated initializeGL does not start a second timer.
  if (m_timer == nullptr) {
    m_timer = new QTimer(this);
    // Integer division gives a 16 ms interval.
    m_timer->setInterval(1000 / 60);
    connect(m_timer, &QTimer::timeout, this, &BasicOpenGLView::AnimationTick);
    m_timer->start();
  }
  // Makes the first paintGL build and upload the texture.
  m_textureDirty = true;
  bestFit();
}

void BasicOpenGLView::paintGL() {
  if (!m_glReady) return;
  if (m_textureDirty) {
    BuildTexture();
    UploadTexture();
  }
  // The targets follow the widget size in logical pixels, and CalcRenderTargetSizes reads the new
  // size.
  if (width() != m_lastViewWidth || height() != m_lastViewHeight) {
    m_lastViewWidth = width();
    m_lastViewHeight = height();
    CalcRenderTargetSizes();
    m_gl->resizeRenderTargets(m_renderTargetWidth, m_renderTargetHeight);
  }
  m_gl->setWindowFramebuffer(defaultFramebufferObject());
  VolumeFrame frame;
  frame.sizes = m_boxSizes;
  frame.twMul = m_textureTwMul;
  // The window pass covers the framebuffer in device pixels.
  frame.viewWidth = m_lastViewWidth * devicePixelRatio();
  frame.viewHeight = m_lastViewHeight * devicePixelRatio();
  frame.targetWidth = m_renderTargetWidth;
  frame.targetHeight = m_renderTargetHeight;
  frame.camera = m_camera;
  frame.settings = m_settings;
  RenderVolumeFrame(*m_gl, frame);
}

void BasicOpenGLView::bestFit() {
  // Centres the camera and takes its distance from the box sizes and the current rotation.
  m_camera.posX = 0.0;
  m_camera.posY = 0.0;
  m_camera.posZ = VolumeBestFitDistance(m_boxSizes, m_camera.volumeRot, m_lastViewWidth,
                                        m_lastViewHeight);
  viewChanged(true);
  update();
}

void BasicOpenGLView::releaseOGL() {
  // Each timer is nulled through its address, so startInteractiveMode and initializeGL can create
  // it again.
  for (QTimer** timer : {&m_timer, &m_interactiveTimer})
    if (*timer != nullptr) {
      (*timer)->stop();
      delete *timer;
      *timer = nullptr;
    }
}
