// WebGL 2 drawing of the tunnel: one full-screen triangle and a fragment
// program fed from TunnelParameters.
import type { TunnelParameters } from './tunnelMath';

const VERTEX = `#version 300 es
in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
`;

const FRAGMENT = `#version 300 es
precision highp float;
out vec4 color;
uniform vec2 resolution;
uniform float time;
uniform vec2 pointer;
uniform vec3 cableColor;
uniform vec3 pulseColor;
uniform vec3 tunnelColor;
uniform float tunnelOpacity, speed, pulseSpeed, pulseLength, pulseBlend, pulseWidth;
uniform float cableCount, thickness, waviness, sway, brightness, opacity, grainIntensity;
uniform float outward, rimWidth, size, glow, fadeNear, fadeFar, colorVariance, grainOn;
uniform vec2 centre;

const float TAU = 6.28318530718;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float pulsePhase(float depth, float index) {
  float travel = (outward > 0.5 ? 1.0 : -1.0) * time * pulseSpeed * 0.25;
  return fract(depth * 0.15 + travel + index / cableCount);
}

float pulseIntensity(float phase) {
  float d = abs(phase - 0.5) * 2.0;
  float t = clamp(1.0 - d / max(pulseLength, 1e-3), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * resolution) / min(resolution.x, resolution.y);
  uv = uv / max(size, 1e-3) - centre - pointer;
  float radius = length(uv);
  float angle = atan(uv.y, uv.x);
  float depth = 1.0 / max(radius, 1e-3) + time * speed * 20.0 * (outward > 0.5 ? -1.0 : 1.0);
  float fade = smoothstep(0.0, fadeNear * 0.2, radius) * (1.0 - smoothstep(fadeFar * 0.5, fadeFar, radius));
  vec3 light = vec3(0.0);
  for (int i = 0; i < 16; i++) {
    float fi = float(i);
    if (fi >= cableCount) break;
    float cable = TAU * fi / cableCount + 0.35 * sway * sin(depth * waviness * 0.6 + time * 0.7 + fi * 1.7);
    float delta = abs(mod(angle - cable + TAU * 0.5, TAU) - TAU * 0.5);
    float distance = delta * radius;
    float width = 0.01 * thickness * (0.4 + radius);
    float line = width / (distance + width * 0.5);
    line = line * line * 0.25 * glow;
    vec3 tint = cableColor;
    if (colorVariance > 0.5) tint = mix(cableColor, pulseColor, 0.3 * hash(vec2(fi, 3.1)));
    float pulse = pulseIntensity(pulsePhase(depth, fi)) * pulseBlend;
    float core = smoothstep(width * 2.5 * pulseWidth, 0.0, distance);
    light += tint * line + pulseColor * pulse * (line * 0.6 + core);
  }
  light *= fade * brightness;
  float rim = smoothstep(rimWidth, 0.0, abs(radius - 0.75)) * tunnelOpacity;
  light += tunnelColor * rim;
  if (grainOn > 0.5) light += (hash(gl_FragCoord.xy + fract(time) * 91.7) - 0.5) * grainIntensity;
  float alpha = clamp(max(light.r, max(light.g, light.b)), 0.0, 1.0) * opacity;
  color = vec4(clamp(light, 0.0, 1.0) * opacity, alpha);
}
`;

export interface TunnelRenderer {
  resize(width: number, height: number): void;
  render(seconds: number, pointer: [number, number], parameters: TunnelParameters): void;
  dispose(): void;
}

function compile(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader {
  const shader = gl.createShader(type);
  if (!shader) throw new Error('shader');
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    const log = gl.getShaderInfoLog(shader) ?? '';
    gl.deleteShader(shader);
    throw new Error(log);
  }
  return shader;
}

// Answers null where WebGL 2 or the program is unavailable; the page then
// shows no tunnel rather than failing.
export function createTunnelRenderer(canvas: HTMLCanvasElement): TunnelRenderer | null {
  let gl: WebGL2RenderingContext | null = null;
  try {
    gl = canvas.getContext('webgl2', { alpha: true, premultipliedAlpha: true, antialias: false, powerPreference: 'low-power' });
  } catch {
    gl = null;
  }
  if (!gl) return null;
  const context = gl;
  let program: WebGLProgram | null = null;
  const shaders: WebGLShader[] = [];
  try {
    shaders.push(compile(context, context.VERTEX_SHADER, VERTEX), compile(context, context.FRAGMENT_SHADER, FRAGMENT));
    program = context.createProgram();
    if (!program) throw new Error('program');
    for (const shader of shaders) context.attachShader(program, shader);
    context.linkProgram(program);
    if (!context.getProgramParameter(program, context.LINK_STATUS)) throw new Error(context.getProgramInfoLog(program) ?? '');
  } catch {
    for (const shader of shaders) context.deleteShader(shader);
    if (program) context.deleteProgram(program);
    return null;
  }
  const linked = program;
  const buffer = context.createBuffer();
  const vao = context.createVertexArray();
  context.bindVertexArray(vao);
  context.bindBuffer(context.ARRAY_BUFFER, buffer);
  context.bufferData(context.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), context.STATIC_DRAW);
  const position = context.getAttribLocation(linked, 'position');
  context.enableVertexAttribArray(position);
  context.vertexAttribPointer(position, 2, context.FLOAT, false, 0, 0);
  const uniforms = new Map<string, WebGLUniformLocation | null>();
  const at = (name: string) => {
    if (!uniforms.has(name)) uniforms.set(name, context.getUniformLocation(linked, name));
    return uniforms.get(name) ?? null;
  };
  const flag = (value: boolean) => (value ? 1 : 0);

  return {
    resize(width, height) {
      canvas.width = Math.max(1, Math.floor(width));
      canvas.height = Math.max(1, Math.floor(height));
      context.viewport(0, 0, canvas.width, canvas.height);
    },
    render(seconds, pointer, p) {
      context.useProgram(linked);
      context.bindVertexArray(vao);
      context.uniform2f(at('resolution'), canvas.width, canvas.height);
      context.uniform1f(at('time'), seconds);
      context.uniform2f(at('pointer'), pointer[0], pointer[1]);
      context.uniform3fv(at('cableColor'), p.cableColor);
      context.uniform3fv(at('pulseColor'), p.pulseColor);
      context.uniform3fv(at('tunnelColor'), p.tunnelColor);
      context.uniform2f(at('centre'), p.centre[0], p.centre[1]);
      const scalars: Record<string, number> = {
        tunnelOpacity: p.tunnelOpacity,
        speed: p.speed,
        pulseSpeed: p.pulseSpeed,
        pulseLength: p.pulseLength,
        pulseBlend: p.pulseBlend,
        pulseWidth: p.pulseWidth,
        cableCount: p.cableCount,
        thickness: p.thickness,
        waviness: p.waviness,
        sway: p.sway,
        brightness: p.brightness,
        opacity: p.opacity,
        grainIntensity: p.grainIntensity,
        outward: flag(p.flowOutward),
        rimWidth: p.rimWidth,
        size: p.size,
        glow: p.glow,
        fadeNear: p.fadeNear,
        fadeFar: p.fadeFar,
        colorVariance: flag(p.colorVariance),
        grainOn: flag(p.grain),
      };
      for (const [name, value] of Object.entries(scalars)) context.uniform1f(at(name), value);
      context.clearColor(0, 0, 0, 0);
      context.clear(context.COLOR_BUFFER_BIT);
      context.drawArrays(context.TRIANGLES, 0, 3);
    },
    dispose() {
      context.deleteBuffer(buffer);
      context.deleteVertexArray(vao);
      for (const shader of shaders) context.deleteShader(shader);
      context.deleteProgram(linked);
      context.getExtension('WEBGL_lose_context')?.loseContext();
    },
  };
}
