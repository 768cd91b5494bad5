/*
 * Keeps the effect pads across runs and gets their audio ready to play. Saving writes the pads
 * that have a file as one JSON array under a single store key, and loading parses that array back
 * into the shared pad slots. Loading restores only the describing fields. The samples come from a
 * separate step that reads each slot's file path, so it has to run after the paths are set. It
 * decodes on the pool and swaps the result in on the application's thread.
 */
#include "app/AppModel.h"

#include "library/Group.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

namespace {

const QString kPadsKey = QStringLiteral("hieu_ung");
constexpr double kClipMaxSeconds = 600;

struct FxSavedKeys {
    static constexpr const char* index = "Index";
    static constexpr const char* name = "Name";
    static constexpr const char* color = "Color";
    static constexpr const char* file = "File";
    static constexpr const char* dur = "Dur";
};

bool hasFile(const FxSlot& pad)
{
    return pad.filePath && !pad.filePath->isEmpty();
}

} // namespace

void AppModel::saveFxPads()
{
    QJsonArray list;
    for (const FxSlotRef& pad : C->fx) {
        // Pads without a file leave no entry, so each entry carries its own index rather than
        // relying on its place in the array.
        if (!hasFile(*pad))
            continue;
        QJsonObject o;
        o.insert(QLatin1String(FxSavedKeys::index), pad->index);
        o.insert(QLatin1String(FxSavedKeys::name), pad->name);
        o.insert(QLatin1String(FxSavedKeys::color), pad->color);
        o.insert(QLatin1String(FxSavedKeys::file), *pad->filePath);
        o.insert(QLatin1String(FxSavedKeys::dur), pad->dur);
        list.append(o);
    }
    store->setValue(kPadsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    bump();
}

void AppModel::loadFxPads()
{
    const std::optional<QString> text = store->getValue(kPadsKey);
    if (!text)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray())
        return;
    struct Saved {
        int index;
        QString name, color;
        std::optional<QString> file;
        double dur;
    };
    // Entries are collected here first, so a malformed one rejects the whole list before any pad
    // has been touched.
    std::vector<Saved> saved;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject())
            return;
        const QJsonObject o = v.toObject();
        const QJsonValue index = o.value(QLatin1String(FxSavedKeys::index));
        const QJsonValue name = o.value(QLatin1String(FxSavedKeys::name));
        const QJsonValue color = o.value(QLatin1String(FxSavedKeys::color));
        const QJsonValue file = o.value(QLatin1String(FxSavedKeys::file));
        const QJsonValue dur = o.value(QLatin1String(FxSavedKeys::dur));
        // toInt gives 0 for a number that is not whole, so 2.5 compares unequal to 0 and is
        // refused, while 3.0 passes as 3.
        if (!index.isDouble() || index.toDouble() != double(index.toInt()) || !name.isString() ||
            !color.isString() || !dur.isDouble())
            return;
        // A missing or null file is accepted and means no file; any other type that is not a
        // string rejects the list.
        if (!file.isUndefined() && !file.isNull() && !file.isString())
            return;
        saved.push_back(Saved{index.toInt(), name.toString(), color.toString(),
                              file.isString() ? std::optional<QString>(file.toString()) : std::nullopt,
                              dur.toDouble()});
    }
    for (const Saved& s : saved) {
        // An index outside 0 to 8 loses only its own entry; the others still apply.
        if (s.index < 0 || s.index > 8)
            continue;
        FxSlot& pad = *C->fx[size_t(s.index)];
        pad.name = s.name;
        pad.color = isGroupColorName(s.color) ? s.color : QStringLiteral("green");
        pad.filePath = s.file;
        pad.dur = s.dur;
    }
}

void AppModel::reloadFxSamples()
{
    QPointer<AppModel> self(this);
    engine_context* h = engine->h;
    for (const FxSlotRef& pad : C->fx) {
        if (!hasFile(*pad))
            continue;
        const QString path = *pad->filePath;
        // Weak, so a waiting load does not keep a slot alive.
        std::weak_ptr<FxSlot> weakPad = pad;
        enginePool_.start([self, h, path, weakPad] {
            engine_clip* clip = nullptr;
            // When the file is gone, clip stays null and still replaces the old sample below.
            if (QFileInfo::exists(path)) {
                double dur = 0;
                clip = engine_clip_load(h, path.toUtf8().constData(), &dur, kClipMaxSeconds);
            }
            // The context is the application object, not the model, so the callback can still run
            // and release the clip after the model is gone.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, weakPad, clip] {
                    const FxSlotRef p = weakPad.lock();
                    if (!self || !p) {
                        if (clip)
                            engine_clip_release(clip);
                        return;
                    }
                    // The slot owns its sample, so the old one is released before the pointer is
                    // overwritten.
                    if (p->sample)
                        engine_clip_release(p->sample);
                    p->sample = clip;
                },
                Qt::QueuedConnection);
        });
    }
}
