// One container of a pod in the pod overview: state symbol, name, state text and restart badge,
// then indented its message, image, ports, command, resources, environment and mounts.
#pragma once

#include "Dorvane/details/ContainerSectionContent.h"

#include <QWidget>

namespace dorvane::details::ui {

class ContainerSectionView : public QWidget {
    Q_OBJECT
public:
    explicit ContainerSectionView(const ContainerSectionContent& content, QWidget* parent = nullptr);
};

} // namespace dorvane::details::ui
