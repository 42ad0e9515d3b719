// One document of the Manifest tab: its heading and its text on a rounded fill. Until it is built
// it is an empty box of about the height it will take, so that a manifest of many documents costs
// only the blocks that have come into view.
#pragma once

#include "Dorvane/helm/ManifestDoc.h"

#include <QWidget>

namespace dorvane::helm::ui {

class ManifestDocumentBlock : public QWidget {
    Q_OBJECT
public:
    ManifestDocumentBlock(ManifestDoc doc, QWidget* parent = nullptr);

    bool isBuilt() const { return built_; }
    /// Makes the heading and the text; nothing once built.
    void build();
    /// The estimate until built, then what the heading and text take.
    QSize sizeHint() const override;

private:
    ManifestDoc doc_;
    QSize estimate_;
    bool built_ = false;
};

} // namespace dorvane::helm::ui
