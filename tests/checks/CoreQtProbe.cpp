// Built only by the CoreHasNoQt test, with DorvaneCore's compile settings: it must fail to find Qt.
#include <QObject>
