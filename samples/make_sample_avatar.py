#!/usr/bin/env python3
"""Writes the bundled sample avatar: sample-avatar.dae and its texture sample-avatar-skin.png.

The figure is built from boxes: a body (hips, torso and head), two arms and two legs, each
part a skinned mesh of its own, on a skeleton of seven joints (hips, spine, head, the two
arms, the two legs). One animation of three seconds swings the legs for the first half and
waves the right arm for the second; the halvane_animations extension cuts it into the clips
"walk" and "wave". The halvane_transform extension gives the model a transform. The body and
the arms use the textured material "skin", the legs the plain material "cloth".

Run it from any folder; it writes beside itself. The output is deterministic, so running it
again reproduces the committed files byte for byte.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(HERE, "sample-avatar.dae")
TEXTURE_NAME = "sample-avatar-skin.png"
TEXTURE = os.path.join(HERE, TEXTURE_NAME)

# Joints: name, parent, bind position relative to the parent.
JOINTS = [
    ("hips", None, (0.0, 1.0, 0.0)),
    ("spine", "hips", (0.0, 0.25, 0.0)),
    ("head", "spine", (0.0, 0.45, 0.0)),
    ("arm_L", "spine", (0.3, 0.35, 0.0)),
    ("arm_R", "spine", (-0.3, 0.35, 0.0)),
    ("leg_L", "hips", (0.12, -0.05, 0.0)),
    ("leg_R", "hips", (-0.12, -0.05, 0.0)),
]

DURATION = 3.0       # seconds
KEY_STEP = 0.25      # seconds between keyframes
CLIPS = [("walk", 0.0, 1.5), ("wave", 1.5, 3.0)]


def world_bind_positions():
    world = {}
    for name, parent, offset in JOINTS:
        base = world[parent] if parent else (0.0, 0.0, 0.0)
        world[name] = tuple(b + o for b, o in zip(base, offset))
    return world


WORLD = world_bind_positions()


def box(center, size, bones_for_vertex):
    """24 vertices (4 per face, so each face has its own normal and texture corner), 12 triangles.

    bones_for_vertex(position) gives the vertex's [(joint, weight)] list.
    """
    cx, cy, cz = center
    sx, sy, sz = (s / 2.0 for s in size)
    faces = [
        ((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
        ((-1, 0, 0), [(-1, -1, 1), (-1, 1, 1), (-1, 1, -1), (-1, -1, -1)]),
        ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
        ((0, -1, 0), [(-1, -1, 1), (-1, -1, -1), (1, -1, -1), (1, -1, 1)]),
        ((0, 0, 1), [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]),
        ((0, 0, -1), [(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)]),
    ]
    uvs = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
    positions, normals, texcoords, weights, triangles = [], [], [], [], []
    for normal, corners in faces:
        first = len(positions)
        for (x, y, z), uv in zip(corners, uvs):
            p = (cx + x * sx, cy + y * sy, cz + z * sz)
            positions.append(p)
            normals.append(normal)
            texcoords.append(uv)
            weights.append(bones_for_vertex(p))
        triangles += [(first, first + 1, first + 2), (first, first + 2, first + 3)]
    return positions, normals, texcoords, weights, triangles


def merge(*parts):
    merged = [[], [], [], [], []]
    for part in parts:
        offset = len(merged[0])
        for i in range(4):
            merged[i] += part[i]
        merged[4] += [tuple(v + offset for v in tri) for tri in part[4]]
    return merged


def blend_by_height(lower, upper, y_low, y_high):
    def weights(p):
        t = min(1.0, max(0.0, (p[1] - y_low) / (y_high - y_low)))
        if t <= 0.0:
            return [(lower, 1.0)]
        if t >= 1.0:
            return [(upper, 1.0)]
        return [(lower, round(1.0 - t, 4)), (upper, round(t, 4))]
    return weights


def single(joint):
    return lambda p: [(joint, 1.0)]


def parts():
    head = WORLD["head"]
    torso = box((0.0, 1.3, 0.0), (0.5, 0.7, 0.25), blend_by_height("hips", "spine", 1.0, 1.5))
    head_box = box((head[0], head[1] + 0.12, 0.0), (0.24, 0.26, 0.24), single("head"))
    body = merge(torso, head_box)

    def arm(joint, side):
        start = WORLD[joint]
        return box((start[0] + side * 0.25, start[1], 0.0), (0.5, 0.12, 0.12), single(joint))

    def leg(joint):
        start = WORLD[joint]
        return box((start[0], start[1] - 0.45, 0.0), (0.16, 0.9, 0.16), single(joint))

    arms = merge(arm("arm_L", 1.0), arm("arm_R", -1.0))
    legs = merge(leg("leg_L"), leg("leg_R"))
    return [("body", "skin", body), ("arms", "skin", arms), ("legs", "cloth", legs)]


def fmt(values):
    return " ".join(("%.6g" % v) for v in values)


def translation(x, y, z):
    return [1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1]


def rotation_x_then_translate(angle, t):
    c, s = math.cos(angle), math.sin(angle)
    return [1, 0, 0, t[0], 0, c, -s, t[1], 0, s, c, t[2], 0, 0, 0, 1]


def rotation_z_then_translate(angle, t):
    c, s = math.cos(angle), math.sin(angle)
    return [c, -s, 0, t[0], s, c, 0, t[1], 0, 0, 1, t[2], 0, 0, 0, 1]


def joint_pose(name, time):
    """Local matrix (row-major, column vectors) of a joint at a time of the animation."""
    offset = dict((n, o) for n, _, o in JOINTS)[name]
    walking = time <= 1.5
    if name in ("leg_L", "leg_R"):
        phase = 0.0 if name == "leg_L" else math.pi
        swing = 0.5 * math.sin(2 * math.pi * time / 1.5 + phase) if walking else 0.0
        return rotation_x_then_translate(swing, offset)
    if name == "arm_R":
        lift = 0.0 if walking else 1.2 * math.sin(math.pi * (time - 1.5) / 1.5)
        return rotation_z_then_translate(-lift, offset)
    if name == "spine":
        sway = 0.08 * math.sin(2 * math.pi * time / 1.5) if walking else 0.0
        return rotation_z_then_translate(sway, offset)
    return translation(*offset)


def source_xml(indent, source_id, array, values, value_count, count, stride, params, param_type="float"):
    """A COLLADA <source>: an array of value_count values read as count items of stride values."""
    pad = " " * indent
    param_text = "".join(f'<param name="{p}" type="{param_type}"/>' for p in params)
    return (f'{pad}<source id="{source_id}">\n'
            f'{pad}  <{array} id="{source_id}-array" count="{value_count}">{values}</{array}>\n'
            f'{pad}  <technique_common><accessor source="#{source_id}-array" count="{count}" stride="{stride}">\n'
            f'{pad}    {param_text}\n'
            f'{pad}  </accessor></technique_common>\n'
            f'{pad}</source>')


def geometry_xml(name, material, data):
    positions, normals, texcoords, _, triangles = data
    n = len(positions)
    flat = lambda rows: fmt(v for row in rows for v in row)
    index_text = " ".join("%d %d %d" % (i, i, i) for tri in triangles for i in tri)
    return f"""    <geometry id="{name}-mesh" name="{name}">
      <mesh>
{source_xml(8, f'{name}-positions', 'float_array', flat(positions), 3 * n, n, 3, ['X', 'Y', 'Z'])}
{source_xml(8, f'{name}-normals', 'float_array', flat(normals), 3 * n, n, 3, ['X', 'Y', 'Z'])}
{source_xml(8, f'{name}-uv', 'float_array', flat(texcoords), 2 * n, n, 2, ['S', 'T'])}
        <vertices id="{name}-vertices"><input semantic="POSITION" source="#{name}-positions"/></vertices>
        <triangles material="{material}-symbol" count="{len(triangles)}">
          <input semantic="VERTEX" source="#{name}-vertices" offset="0"/>
          <input semantic="NORMAL" source="#{name}-normals" offset="1"/>
          <input semantic="TEXCOORD" source="#{name}-uv" offset="2" set="0"/>
          <p>{index_text}</p>
        </triangles>
      </mesh>
    </geometry>
"""


def controller_xml(name, data):
    weights = data[3]
    joint_names = [j[0] for j in JOINTS]
    inverse_binds = []
    for joint in joint_names:
        x, y, z = WORLD[joint]
        inverse_binds += translation(-x, -y, -z)
    weight_values, vcount, v = [], [], []
    for vertex_weights in weights:
        vcount.append(len(vertex_weights))
        for joint, w in vertex_weights:
            v += [joint_names.index(joint), len(weight_values)]
            weight_values.append(w)
    j = len(joint_names)
    return f"""    <controller id="{name}-skin" name="{name}-skin">
      <skin source="#{name}-mesh">
        <bind_shape_matrix>{fmt(translation(0, 0, 0))}</bind_shape_matrix>
{source_xml(8, f'{name}-joints', 'Name_array', " ".join(joint_names), j, j, 1, ['JOINT'], param_type='name')}
{source_xml(8, f'{name}-bind-poses', 'float_array', fmt(inverse_binds), 16 * j, j, 16, ['TRANSFORM'], param_type='float4x4')}
{source_xml(8, f'{name}-weights', 'float_array', fmt(weight_values), len(weight_values), len(weight_values), 1, ['WEIGHT'])}
        <joints>
          <input semantic="JOINT" source="#{name}-joints"/>
          <input semantic="INV_BIND_MATRIX" source="#{name}-bind-poses"/>
        </joints>
        <vertex_weights count="{len(weights)}">
          <input semantic="JOINT" source="#{name}-joints" offset="0"/>
          <input semantic="WEIGHT" source="#{name}-weights" offset="1"/>
          <vcount>{" ".join(map(str, vcount))}</vcount>
          <v>{" ".join(map(str, v))}</v>
        </vertex_weights>
      </skin>
    </controller>
"""


def animation_xml(joint):
    times = [round(i * KEY_STEP, 4) for i in range(int(DURATION / KEY_STEP) + 1)]
    matrices = [value for t in times for value in joint_pose(joint, t)]
    k = len(times)
    return f"""    <animation id="{joint}-anim">
{source_xml(6, f'{joint}-anim-input', 'float_array', fmt(times), k, k, 1, ['TIME'])}
{source_xml(6, f'{joint}-anim-output', 'float_array', fmt(matrices), 16 * k, k, 16, ['TRANSFORM'], param_type='float4x4')}
{source_xml(6, f'{joint}-anim-interpolation', 'Name_array', " ".join(["LINEAR"] * k), k, k, 1, ['INTERPOLATION'], param_type='name')}
      <sampler id="{joint}-anim-sampler">
        <input semantic="INPUT" source="#{joint}-anim-input"/>
        <input semantic="OUTPUT" source="#{joint}-anim-output"/>
        <input semantic="INTERPOLATION" source="#{joint}-anim-interpolation"/>
      </sampler>
      <channel source="#{joint}-anim-sampler" target="{joint}/transform"/>
    </animation>
"""


def joint_nodes_xml(parent, depth):
    text = ""
    pad = "  " * depth
    for name, joint_parent, offset in JOINTS:
        if joint_parent != parent:
            continue
        text += f'{pad}<node id="{name}" name="{name}" sid="{name}" type="JOINT">\n'
        text += f'{pad}  <matrix sid="transform">{fmt(translation(*offset))}</matrix>\n'
        text += joint_nodes_xml(name, depth + 1)
        text += f"{pad}</node>\n"
    return text


def skinned_node_xml(name, material):
    return f"""        <node id="{name}" name="{name}" type="NODE">
          <instance_controller url="#{name}-skin">
            <skeleton>#hips</skeleton>
            <bind_material><technique_common>
              <instance_material symbol="{material}-symbol" target="#{material}-material">
                <bind_vertex_input semantic="UVMap" input_semantic="TEXCOORD" input_set="0"/>
              </instance_material>
            </technique_common></bind_material>
          </instance_controller>
        </node>
"""


def collada():
    meshes = parts()
    clips = "\n".join(
        f'      <halvane_animation name="{n}" start="{s:g}" end="{e:g}"/>' for n, s, e in CLIPS)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<!-- Written by make_sample_avatar.py; run it again rather than editing this file. -->
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset>
    <contributor><authoring_tool>Velquor sample generator 1.0</authoring_tool></contributor>
    <created>2024-01-01T00:00:00</created>
    <modified>2024-01-01T00:00:00</modified>
    <unit name="meter" meter="1"/>
    <up_axis>Y_UP</up_axis>
  </asset>
  <halvane>
    <halvane_transform position="0,0,0" rotation="0,180,0" scale="1,1,1"/>
    <halvane_animations>
{clips}
    </halvane_animations>
  </halvane>
  <library_images>
    <image id="skin-image" name="skin-image"><init_from>{TEXTURE_NAME}</init_from></image>
  </library_images>
  <library_effects>
    <effect id="skin-effect">
      <profile_COMMON>
        <newparam sid="skin-surface"><surface type="2D"><init_from>skin-image</init_from></surface></newparam>
        <newparam sid="skin-sampler"><sampler2D><source>skin-surface</source></sampler2D></newparam>
        <technique sid="common">
          <phong>
            <diffuse><texture texture="skin-sampler" texcoord="UVMap"/></diffuse>
            <specular><color>0.2 0.2 0.2 1</color></specular>
            <shininess><float>12</float></shininess>
          </phong>
        </technique>
      </profile_COMMON>
    </effect>
    <effect id="cloth-effect">
      <profile_COMMON>
        <technique sid="common">
          <lambert>
            <ambient><color>0.1 0.1 0.3 1</color></ambient>
            <diffuse><color>0.2 0.25 0.6 1</color></diffuse>
          </lambert>
        </technique>
      </profile_COMMON>
    </effect>
  </library_effects>
  <library_materials>
    <material id="skin-material" name="skin"><instance_effect url="#skin-effect"/></material>
    <material id="cloth-material" name="cloth"><instance_effect url="#cloth-effect"/></material>
  </library_materials>
  <library_geometries>
{"".join(geometry_xml(n, m, d) for n, m, d in meshes)}  </library_geometries>
  <library_controllers>
{"".join(controller_xml(n, d) for n, _, d in meshes)}  </library_controllers>
  <library_animations>
{"".join(animation_xml(j) for j in ("spine", "arm_R", "leg_L", "leg_R"))}  </library_animations>
  <library_visual_scenes>
    <visual_scene id="Scene" name="Scene">
      <node id="Avatar" name="Avatar" type="NODE">
{joint_nodes_xml(None, 4)}{"".join(skinned_node_xml(n, m) for n, m, _ in meshes)}      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
"""


def png(width, height, pixel):
    """An 8-bit RGB PNG; pixel(x, y) gives (r, g, b)."""
    rows = b"".join(b"\x00" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def skin_pixel(x, y):
    # Warm skin tone with a faint checker, so texture placement is visible in a viewer.
    shade = 12 if ((x // 8) + (y // 8)) % 2 else 0
    return (224 - shade, 182 - shade, 150 - shade)


def main():
    with open(MODEL, "w", encoding="utf-8", newline="\n") as f:
        f.write(collada())
    with open(TEXTURE, "wb") as f:
        f.write(png(64, 64, skin_pixel))
    print("wrote", MODEL, "and", TEXTURE)


if __name__ == "__main__":
    main()
