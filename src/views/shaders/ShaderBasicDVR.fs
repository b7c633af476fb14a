#version 330 core
// Ray casting through the volume texture: the ray enters at this
// fragment's texture coordinate and leaves where the back-face pass says,
// read from BackTexture at the same pixel. RenderType.x picks the
// accumulation: 1 maximum intensity, 2 minimum intensity, any other value
// front-to-back alpha compositing with gradient shading.
in vec3 vTexCoord;
out vec4 FragColor;

uniform sampler3D VolTexture;
uniform sampler2D BackTexture;
uniform vec4 RenderType;
uniform vec4 BlendMul;            // (colour gain, -, density, -)
uniform vec4 VolBoxSize;          // box edge lengths in scene units
uniform vec4 GradDeltaX;          // gradient offsets along s, t and r
uniform vec4 GradDeltaY;
uniform vec4 GradDeltaZ;
uniform float StepSize;           // scene units between samples
uniform vec2 TexelCorrection;     // added to the pixel position
uniform vec2 VolTexTwMul;         // (1 / depth scale of r, -)
uniform vec4 ArbitraryCropPlane;  // samples with dot(xyz, p) > w are cut away
uniform vec4 LightParam;          // ambient, diffuse, specular, shininess
uniform vec4 LightPos;            // the eye in texture coordinates
uniform vec4 NearFarInfo;         // near and far distances of the camera

const int kMaxSteps = 4096;

vec4 Sample(vec3 p) {
  return texture(VolTexture, vec3(p.xy, p.z * VolTexTwMul.x));
}

// Gradient shading of a sample; flat regions stay unshaded.
float Shade(vec3 p) {
  vec3 g = vec3(Sample(p + GradDeltaX.xyz).a - Sample(p - GradDeltaX.xyz).a,
                Sample(p + GradDeltaY.xyz).a - Sample(p - GradDeltaY.xyz).a,
                Sample(p + GradDeltaZ.xyz).a - Sample(p - GradDeltaZ.xyz).a);
  float strength = length(g);
  if (strength < 0.01) return 1.0;
  vec3 n = -g / strength;
  vec3 l = normalize(LightPos.xyz - p);
  float diffuse = abs(dot(n, l));
  float specular = pow(abs(dot(n, l)), LightParam.w);
  float lit = LightParam.x + LightParam.y * diffuse + LightParam.z * specular;
  return mix(1.0, lit, clamp(strength * 4.0, 0.0, 1.0));
}

void main() {
  vec2 uv = (gl_FragCoord.xy + TexelCorrection) / vec2(textureSize(BackTexture, 0));
  vec4 back = texture(BackTexture, uv);
  if (back.a == 0.0) discard;  // no exit point: the ray misses the box

  vec3 entry = vTexCoord;
  vec3 dir = back.xyz - entry;
  // Texture axes s, t, r run along the box's x, z and y.
  vec3 boxDir = vec3(dir.x * VolBoxSize.x, dir.z * VolBoxSize.y * VolTexTwMul.x,
                     dir.y * VolBoxSize.z);
  int steps = int(clamp(ceil(length(boxDir) / max(StepSize, 1e-4)), 1.0, float(kMaxSteps)));
  int mode = int(RenderType.x + 0.5);
  float density = BlendMul.z * 10.0;
  float depthCue = clamp(1.0 - length(entry - LightPos.xyz) * NearFarInfo.x / NearFarInfo.y, 0.5, 1.0);

  vec4 acc = mode == 2 ? vec4(1.0) : vec4(0.0);
  for (int i = 0; i < steps; ++i) {
    vec3 p = entry + dir * ((float(i) + 0.5) / float(steps));
    if (dot(ArbitraryCropPlane.xyz, p) > ArbitraryCropPlane.w) continue;
    vec4 c = Sample(p);
    if (mode == 1) {
      acc = max(acc, c);
    } else if (mode == 2) {
      acc = min(acc, c);
    } else {
      if (c.a <= 0.0) continue;
      float a = 1.0 - pow(1.0 - min(c.a, 0.999), density);
      vec3 rgb = c.rgb * BlendMul.x * Shade(p) * depthCue;
      acc.rgb += (1.0 - acc.a) * a * rgb;
      acc.a += (1.0 - acc.a) * a;
      if (acc.a > 0.99) break;
    }
  }
  if (mode == 1 || mode == 2)
    FragColor = vec4(acc.rgb, 1.0);
  else
    FragColor = vec4(acc.rgb / max(acc.a, 1e-5), acc.a);
}
