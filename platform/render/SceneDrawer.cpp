/*
 * Turns a built Frame into OpenGL draws in two phases that share the drawer's GPU resources
 * (meshes and a texture cache), its programs_ map of shader programs keyed by variant, and the
 * instance buffer. prepare() works through the frame's draws until a deadline: it makes meshes,
 * uploads textures step by step and builds programs, and returns the share of elements that are
 * ready. When an upload-context factory is set, it also hands each new combination of program and
 * states to a warm-up worker. draw() gathers the elements, orders the blended ones from far to
 * near, clears the viewport to the background or the underlay, draws the opaque elements and then
 * the blended ones, and resets the GL state it touched. programFor() creates the instance buffer
 * along with the first program, so it exists before any instanced draw binds it.
 */
#include "platform/render/internal/SceneDrawer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/render/internal/ShaderSources.h"

namespace orvalis::render {
namespace {

using scenegraph::Mat4;

// The built-in surroundings: with the multiple-scattering term a rough white metal under the
// default light reads light grey, and a white dielectric facing it stays below white.
constexpr float kEnvironmentStrength = 0.55f;

// The material of an element without one: a plain white dielectric.
const scenegraph::Material& defaultMaterial() {
    // Built on the first call as a function-local static and shared by every element without a
    // material; metallic 0 and roughness 1 make it a fully rough non-metal.
    static const scenegraph::Material material = [] {
        scenegraph::Material m;
        m.name = "default";
        m.metallicFactor = 0;
        m.roughnessFactor = 1;
        return m;
    }();
    return material;
}

// The sRGB transfer curve on a clamped value: linear below 0.0031308 (0.001 gives 0.01292), a
// power curve above it (0.5 gives about 0.735).
double srgbEncode(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// Determinant of the upper-left 3x3 block, expanded along its first row; a negative value (for
// example a scale of -1 on x) means the transform mirrors and reverses triangle winding.
double determinant3(const Mat4& m) {
    return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(2, 1) * m.at(1, 2)) -
           m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(2, 0) * m.at(1, 2)) +
           m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(2, 0) * m.at(1, 1));
}

// The floats are passed untransposed, so the shader sees the matrix in exactly the layout that
// toFloat() produces.
void setMatrix(GLint location, const Mat4& matrix) {
    const auto values = matrix.toFloat();
    glUniformMatrix4fv(location, 1, GL_FALSE, values.data());
}

// Only these modes have faces, so only they are culled and only they are lit without normals.
bool isTriangles(GLenum mode) {
    return mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
}

// The texture slots a program samples, in the order of its texture units.
std::array<const scenegraph::TextureSlot*, kTextureSlotCount> textureSlots(const scenegraph::Material& material) {
    // The array index is the texture unit and the bit in every textures mask; the order must match
    // the shader's units and the kSet and kTransform arrays in setMaterial().
    return {&material.baseColorTexture, &material.metallicRoughnessTexture, &material.normalTexture,
            &material.occlusionTexture, &material.emissiveTexture};
}

// The program an element is drawn with: its bound textures, and lit unless its material is
// unlit or it is points or lines without normals (no surface to light: they show their colour).
SceneShaderVariant variantFor(const scenegraph::Material& material, const GpuMesh& mesh, unsigned textures,
                              int lightCount) {
    SceneShaderVariant variant;
    variant.textures = textures;
    // For example, GL_LINES without normals is unlit and gets lightCount 0, so it shares one
    // program whatever the frame's lights are.
    variant.unlit = material.unlit || (!isTriangles(mesh.mode()) && !mesh.hasNormals());
    variant.lightCount = variant.unlit ? 0 : lightCount;
    return variant;
}

// Two coordinate sets are uploaded; a slot reading another one is left out.
bool sampled(const scenegraph::TextureSlot& slot) {
    // A slot with texCoord 2 counts as absent: it is never uploaded or bound, and its bit stays
    // off.
    return slot.isPresent() && slot.texCoord >= 0 && slot.texCoord <= 1;
}

// Points into the frame and into resources_, so an Item is valid only within one draw() call.
struct Item {
    const FrameDraw* draw;
    GpuMesh* mesh;
    const scenegraph::Material* material;
    double depth;  // distance along the view direction, for blended elements
};

}  // namespace

// Programs stay cached until the drawer goes, because clearResources() keeps them. A failed build
// is not stored, so the next call tries again.
Result<const ShaderProgram*> SceneDrawer::programFor(const SceneShaderVariant& variant) {
    auto found = programs_.find(variant.key());
    if (found != programs_.end()) return &found->second;
    auto built = ShaderProgram::buildScene(variant);
    if (!built) return fail(built.error());
    ShaderProgram& program = programs_.emplace(variant.key(), std::move(*built)).first->second;
    if (!instanceBuffer_) instanceBuffer_ = makeBuffer();
    return &program;
}

// A new factory replaces the worker, and a null one removes warm-ups entirely.
void SceneDrawer::setUploadContextFactory(const UploadContextFactory& factory) {
    resources_.textures().setUploadContextFactory(factory);
    warmUpWorker_ = factory ? std::make_unique<TextureStorageWorker>(factory) : nullptr;
}

// Forgets the warm-ups the worker dropped, so the same combinations can be queued again for the
// next scene.
void SceneDrawer::clearResources() {
    if (warmUpWorker_)
        for (const WarmUpDraw& dropped : warmUpWorker_->dropWarmUps()) warmedUp_.erase(dropped);
    resources_.clear();
}

void SceneDrawer::warmUp(TextureStorageWorker& worker, const FrameDraw& draw, const GpuMesh& mesh,
                         const scenegraph::Material& material, int lightCount) {
    // A mesh that cannot be drawn has no combination worth warming up.
    if (!mesh.drawable()) return;
    WarmUpDraw warmUp;
    warmUp.samples = framebufferSamples_;
    // The textures the element will sample once uploaded, as bindTextures() binds them.
    const auto slots = textureSlots(material);
    unsigned textures = 0;
    // Mirrors bindTextures(): same units, same bits, so the variant matches the one draw() will
    // build.
    for (int unit = 0; unit < kTextureSlotCount; ++unit) {
        const scenegraph::TextureSlot& slot = *slots[static_cast<std::size_t>(unit)];
        if (!sampled(slot)) continue;
        // A unit whose texture warmUpTexture() cannot give stays off in the variant.
        if (auto texture = resources_.textures().warmUpTexture(slot.image, slot.sRGB, slot.sampler)) {
            warmUp.textures[static_cast<std::size_t>(unit)] = *texture;
            textures |= 1u << unit;
        }
    }
    warmUp.variant = variantFor(material, mesh, textures, lightCount);
    warmUp.attributeArrays = mesh.attributeArrays();
    warmUp.instanced = !draw.instances.empty();
    warmUp.mode = mesh.mode();
    warmUp.indexed = mesh.indexed();
    warmUp.blended = material.alphaMode == scenegraph::AlphaMode::Blend;
    warmUp.culled = !material.doubleSided && isTriangles(mesh.mode());
    // Winding matters only when faces are culled.
    warmUp.mirrored = warmUp.culled && determinant3(draw.model) < 0;
    // insert() reports a new combination only once, so each one goes to the worker a single time
    // until the worker drops it.
    if (warmedUp_.insert(warmUp).second) worker.warmUp(warmUp);
}

// Counts an element as ready when it has no mesh, or when its textures are uploaded and its
// program is built. For example, 4 of 10 elements ready at the deadline gives fraction 0.4 and
// done false.
SceneDrawer::Preparation SceneDrawer::prepare(const Frame& frame, Clock::time_point deadline) {
    const int lightCount = static_cast<int>(std::min<std::size_t>(frame.lights.size(), kMaxLights));
    Preparation preparation;
    std::size_t ready = 0;
    // Every call makes some progress, however short its time.
    bool progressed = false;
    // The deadline counts only after some progress, so even a zero budget advances at least one
    // step per call.
    const auto pastDeadline = [&] { return progressed && Clock::now() >= deadline; };
    TextureCache& cache = resources_.textures();
    // Taken before the loop, so waitForStorage() can wake as soon as the worker serves any storage
    // after this point.
    const std::uint64_t storageServed = cache.storageServed();
    bool waiting = false;  // an element waits for a texture's storage from the worker thread
    for (const FrameDraw& draw : frame.draws) {
        if (pastDeadline()) break;
        const std::size_t meshes = resources_.meshCount();
        GpuMesh* mesh = resources_.meshFor(draw);
        // A changed mesh count means meshFor() made a mesh, which counts as progress.
        progressed |= resources_.meshCount() != meshes;
        if (!mesh) {
            ++ready;
            continue;
        }
        const auto material = draw.geometry->materialForElement(draw.element);
        const scenegraph::Material& m = material ? *material : defaultMaterial();
        // Before its textures: the worker can draw the element's combination while they upload.
        if (warmUpWorker_) warmUp(*warmUpWorker_, draw, *mesh, m, lightCount);
        const auto slots = textureSlots(m);
        bool uploaded = true, storageAwaited = false;
        unsigned textures = 0;
        for (int unit = 0; unit < kTextureSlotCount && uploaded; ++unit) {
            const scenegraph::TextureSlot& slot = *slots[static_cast<std::size_t>(unit)];
            if (!sampled(slot)) continue;
            TextureCache::UploadState state;
            // Each Uploading step is progress. Breaking at the deadline leaves the texture
            // part-uploaded, and the next call continues it.
            while ((state = cache.uploadStep(slot.image, slot.sRGB)) == TextureCache::UploadState::Uploading) {
                progressed = true;
                if (pastDeadline()) {
                    uploaded = false;
                    break;
                }
            }
            // While the worker makes this texture's storage, the element's other textures
            // and the next elements go on (their storage is asked for meanwhile).
            if (state == TextureCache::UploadState::Waiting) storageAwaited = true;
            else if (uploaded && cache.texture(slot.image, slot.sRGB)) textures |= 1u << unit;
        }
        // Time is up: this element and all later ones stay not ready.
        if (!uploaded) break;
        // The element is not ready yet, but later elements are still handled in this call.
        if (storageAwaited) {
            waiting = true;
            continue;
        }
        const SceneShaderVariant variant = variantFor(m, *mesh, textures, lightCount);
        // A program not yet cached is about to be built, which counts as progress.
        progressed |= programs_.find(variant.key()) == programs_.end();
        if (auto program = programFor(variant); !program) {
            preparation.error = program.error();
            return preparation;
        }
        ++ready;
    }
    // Nothing more to do until the worker has made a storage: sleep on it rather than have
    // the caller ask again at once, but no longer than the time given.
    if (waiting && !progressed) cache.waitForStorage(storageServed, deadline);
    preparation.done = ready == frame.draws.size();
    // An empty frame reports 1.0 rather than dividing by zero.
    preparation.fraction = frame.draws.empty() ? 1.0 : static_cast<double>(ready) / frame.draws.size();
    return preparation;
}

// Returns the mask of units that got a nonzero texture. A unit without one is bound to texture 0
// and sampler 0, so the previous element's texture cannot leak into this draw.
unsigned SceneDrawer::bindTextures(const scenegraph::Material& material) {
    const auto slots = textureSlots(material);
    // Uploads first: an upload binds on the active unit, which must not disturb a slot
    // already bound.
    std::array<GLuint, kTextureSlotCount> textures{};
    for (int unit = 0; unit < kTextureSlotCount; ++unit) {
        const scenegraph::TextureSlot& slot = *slots[static_cast<std::size_t>(unit)];
        if (sampled(slot)) textures[static_cast<std::size_t>(unit)] = resources_.textures().texture(slot.image, slot.sRGB);
    }
    unsigned used = 0;
    for (int unit = 0; unit < kTextureSlotCount; ++unit) {
        const scenegraph::TextureSlot& slot = *slots[static_cast<std::size_t>(unit)];
        const GLuint texture = textures[static_cast<std::size_t>(unit)];
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindSampler(static_cast<GLuint>(unit), texture ? resources_.textures().sampler(slot.sampler) : 0);
        if (texture) used |= 1u << unit;
    }
    // Leaves unit 0 active for whatever binds next.
    glActiveTexture(GL_TEXTURE0);
    return used;
}

void SceneDrawer::setMaterial(const ShaderProgram& p, const scenegraph::Material& material, const GpuMesh& mesh,
                              unsigned textures) {
    glUniform4f(p.uniform("u_baseColor"), static_cast<float>(material.baseColorFactor.x),
                static_cast<float>(material.baseColorFactor.y), static_cast<float>(material.baseColorFactor.z),
                static_cast<float>(material.baseColorFactor.w));
    glUniform1f(p.uniform("u_metallic"), static_cast<float>(material.metallicFactor));
    glUniform1f(p.uniform("u_roughness"), static_cast<float>(material.roughnessFactor));
    // Emissive colour is scaled by its strength: factor (1, 0.5, 0) at strength 2 gives (2, 1, 0).
    const double emissiveScale = material.emissiveStrength;
    glUniform3f(p.uniform("u_emissive"), static_cast<float>(material.emissiveFactor.x * emissiveScale),
                static_cast<float>(material.emissiveFactor.y * emissiveScale),
                static_cast<float>(material.emissiveFactor.z * emissiveScale));
    glUniform1f(p.uniform("u_normalScale"), static_cast<float>(material.normalScale));
    glUniform1f(p.uniform("u_occlusionStrength"), static_cast<float>(material.occlusionStrength));
    // 0 opaque, 1 mask, 2 blend; these numbers must match the shader's.
    const int alphaMode = material.alphaMode == scenegraph::AlphaMode::Mask    ? 1
                          : material.alphaMode == scenegraph::AlphaMode::Blend ? 2
                                                                               : 0;
    glUniform1i(p.uniform("u_alphaMode"), alphaMode);
    glUniform1f(p.uniform("u_alphaCutoff"), static_cast<float>(material.alphaCutoff));
    glUniform1i(p.uniform("u_hasNormals"), mesh.hasNormals() ? 1 : 0);
    glUniform1i(p.uniform("u_hasTangents"), mesh.hasTangents() ? 1 : 0);
    glUniform1i(p.uniform("u_vertexColors"), material.vertexColors ? 1 : 0);

    const auto slots = textureSlots(material);
    static const char* kSet[] = {"u_textureSet[0]", "u_textureSet[1]", "u_textureSet[2]", "u_textureSet[3]",
                                 "u_textureSet[4]"};
    static const char* kTransform[] = {"u_textureTransform[0]", "u_textureTransform[1]", "u_textureTransform[2]",
                                       "u_textureTransform[3]", "u_textureTransform[4]"};
    // Only bound units get a coordinate set and a transform; the shader does not read the others.
    for (int unit = 0; unit < kTextureSlotCount; ++unit) {
        if (!((textures >> unit) & 1u)) continue;
        const scenegraph::TextureSlot& slot = *slots[static_cast<std::size_t>(unit)];
        glUniform1i(p.uniform(kSet[unit]), slot.texCoord);
        const auto matrix = slot.transform.matrix();
        glUniformMatrix3fv(p.uniform(kTransform[unit]), 1, GL_FALSE, matrix.data());
    }
}

// Called once per program per draw() call; the uniforms stay in the program for the later elements
// that use it.
void SceneDrawer::setFrame(const ShaderProgram& p, const Frame& frame, bool encodeSrgb, int lightCount) {
    setMatrix(p.uniform("u_viewProjection"), frame.projection * frame.view);
    glUniform3f(p.uniform("u_cameraPosition"), static_cast<float>(frame.cameraPosition.x),
                static_cast<float>(frame.cameraPosition.y), static_cast<float>(frame.cameraPosition.z));
    glUniform3f(p.uniform("u_ambient"), static_cast<float>(frame.ambient.x), static_cast<float>(frame.ambient.y),
                static_cast<float>(frame.ambient.z));
    glUniform1f(p.uniform("u_environment"), kEnvironmentStrength);
    glUniform1i(p.uniform("u_outputSrgb"), encodeSrgb ? 1 : 0);
    // Light uniforms are named by index, as in "u_lightColor[2]"; an unlit variant gets lightCount
    // 0 and sets none.
    for (int i = 0; i < lightCount; ++i) {
        const FrameLight& light = frame.lights[static_cast<std::size_t>(i)];
        const std::string index = "[" + std::to_string(i) + "]";
        glUniform1i(p.uniform("u_lightType" + index), static_cast<int>(light.type));
        glUniform3f(p.uniform("u_lightColor" + index), static_cast<float>(light.radiance.x),
                    static_cast<float>(light.radiance.y), static_cast<float>(light.radiance.z));
        glUniform3f(p.uniform("u_lightPosition" + index), static_cast<float>(light.position.x),
                    static_cast<float>(light.position.y), static_cast<float>(light.position.z));
        glUniform3f(p.uniform("u_lightDirection" + index), static_cast<float>(light.direction.x),
                    static_cast<float>(light.direction.y), static_cast<float>(light.direction.z));
        glUniform1f(p.uniform("u_lightRange" + index), static_cast<float>(light.range));
        glUniform2f(p.uniform("u_lightSpotCos" + index), static_cast<float>(light.cosInner),
                    static_cast<float>(light.cosOuter));
    }
}

Status SceneDrawer::draw(const Frame& frame, const Viewport& viewport, bool encodeSrgb,
                         const std::optional<std::array<float, 3>>& underlay) {
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    // Lights beyond kMaxLights are dropped here and in prepare() alike, so both phases build the
    // same variants.
    const int lightCount = static_cast<int>(std::min<std::size_t>(frame.lights.size(), kMaxLights));

    // Meshes, then the order: opaque and masked as gathered, blended from far to near.
    std::vector<Item> opaque;
    std::vector<Item> blended;
    for (const FrameDraw& draw : frame.draws) {
        // meshFor() also makes meshes, so a drawing without an earlier prepare(), such as a
        // snapshot, gets them here.
        GpuMesh* mesh = resources_.meshFor(draw);
        if (!mesh) continue;
        const auto material = draw.geometry->materialForElement(draw.element);
        const scenegraph::Material* m = material ? material.get() : &defaultMaterial();
        if (m->alphaMode == scenegraph::AlphaMode::Blend) {
            // The camera looks along -z in view space, so the farthest centre has the smallest z,
            // and the ascending sort below draws far to near.
            const auto center = (frame.view * draw.model).transformPoint(mesh->center());
            // Non-finite vertices must not break the sort's ordering.
            blended.push_back({&draw, mesh, m, std::isfinite(center.z) ? center.z : 0.0});
        } else {
            opaque.push_back({&draw, mesh, m, 0});
        }
    }
    // A stable sort keeps the gathering order among equal depths, including the non-finite ones
    // mapped to 0.
    std::stable_sort(blended.begin(), blended.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });

    // Blended elements leave partly transparent pixels over a transparent background; without
    // them every pixel ends up transparent (nothing drawn) or opaque.
    std::array<double, 4> clear{0, 0, 0, 0};
    drewOpaque_ = false;
    // The clear colour is premultiplied: (1, 0, 0, 0.5) clears to (0.5, 0, 0, 0.5). The result is
    // opaque only when alpha reaches 1.
    if (frame.background) {
        const auto& b = *frame.background;
        const double a = std::clamp(b.w, 0.0, 1.0);
        auto channel = [&](double c) { return (encodeSrgb ? srgbEncode(c) : std::clamp(c, 0.0, 1.0)) * a; };
        clear = {channel(b.x), channel(b.y), channel(b.z), a};
        drewOpaque_ = a >= 1;
    } else if (underlay && blended.empty()) {
        clear = {(*underlay)[0], (*underlay)[1], (*underlay)[2], 1};
        drewOpaque_ = true;
    }
    // Without the scissor, glClear would clear the whole framebuffer rather than the viewport.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport.x, viewport.y, viewport.width, viewport.height);
    glClearColor(static_cast<float>(clear[0]), static_cast<float>(clear[1]), static_cast<float>(clear[2]),
                 static_cast<float>(clear[3]));
    // Clears obey the write masks, which an earlier blended pass or the caller may have left off.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_STENCIL_TEST);
    // Lets the shader set the size of points.
    glEnable(GL_PROGRAM_POINT_SIZE);

    // The program of each variant gets the frame's camera and lights when first used.
    std::vector<const ShaderProgram*> framed;
    Status status;
    auto drawItem = [&](const Item& item) {
        // After the first failure, the remaining elements are skipped and the error is returned.
        if (!status) return;
        const FrameDraw& draw = *item.draw;
        const SceneShaderVariant variant =
            variantFor(*item.material, *item.mesh, bindTextures(*item.material), lightCount);
        auto program = programFor(variant);
        if (!program) {
            status = fail(program.error());
            return;
        }
        const ShaderProgram& p = **program;
        glUseProgram(p.id());
        if (std::find(framed.begin(), framed.end(), &p) == framed.end()) {
            setFrame(p, frame, encodeSrgb, variant.lightCount);
            framed.push_back(&p);
        }
        setMatrix(p.uniform("u_model"), draw.model);
        setMaterial(p, *item.material, *item.mesh, variant.textures);
        if (item.material->doubleSided || !isTriangles(item.mesh->mode())) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            // A mirroring transform turns the winding around.
            glFrontFace(determinant3(draw.model) < 0 ? GL_CW : GL_CCW);
        }
        item.mesh->bind();
        if (draw.instances.empty()) {
            // With the instance arrays disabled, these constant attributes are the identity
            // matrix's columns, so a single copy is drawn untransformed.
            for (GLuint column = 0; column < 4; ++column)
                glVertexAttrib4f(kAttributeInstance0 + column, column == 0, column == 1, column == 2, column == 3);
            item.mesh->draw(1);
        } else {
            // Sixteen floats per instance are uploaded again on every draw. Afterwards the
            // divisors and arrays are reset, so the next non-instanced element reads the constant
            // identity.
            std::vector<float> values;
            values.reserve(draw.instances.size() * 16);
            for (const Mat4& instance : draw.instances) {
                const auto f = instance.toFloat();
                values.insert(values.end(), f.begin(), f.end());
            }
            glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_.get());
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(values.size() * sizeof(float)), values.data(),
                         GL_STREAM_DRAW);
            GpuMesh::readInstanceTransformsFromBoundBuffer();
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            item.mesh->draw(static_cast<GLsizei>(draw.instances.size()));
            for (GLuint column = 0; column < 4; ++column) {
                glVertexAttribDivisor(kAttributeInstance0 + column, 0);
                glDisableVertexAttribArray(kAttributeInstance0 + column);
            }
        }
    };

    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    for (const Item& item : opaque) drawItem(item);
    if (!blended.empty()) {
        glEnable(GL_BLEND);
        // Premultiplied-alpha blending, matching the premultiplied clear colour.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Blended elements are tested against the opaque depth but do not write it, so they do not
        // hide one another.
        glDepthMask(GL_FALSE);
        for (const Item& item : blended) drawItem(item);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // Leave the state as a caller drawing over the scene expects it.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_PROGRAM_POINT_SIZE);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    for (int unit = 0; unit < kTextureSlotCount; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    return status;
}

}  // namespace orvalis::render
