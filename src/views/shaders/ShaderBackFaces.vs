#version 330 core
// The far side of the volume box: every vertex carries its texture
// coordinate, which the fragment stage writes out as the ray's exit point.
layout(location = 0) in vec3 Position;
layout(location = 1) in vec3 TexCoord;
uniform mat4 ModelViewProjection;
out vec3 vTexCoord;

void main() {
  vTexCoord = TexCoord;
  gl_Position = ModelViewProjection * vec4(Position, 1.0);
}
