#version 330 core
// The near side of the volume box and the near-plane polygon: the
// interpolated texture coordinate is where the ray enters the volume.
layout(location = 0) in vec3 Position;
layout(location = 1) in vec3 TexCoord;
uniform mat4 ModelViewProjection;
out vec3 vTexCoord;

void main() {
  vTexCoord = TexCoord;
  gl_Position = ModelViewProjection * vec4(Position, 1.0);
}
