#pragma once

#include "platform/Services.hpp"

#include <QMimeData>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace pondril::test {

// Services for tests: alerts and panels answer from queued scripts and are recorded, the
// pasteboard and the user defaults live in memory, and nothing ever blocks.
class ScriptedServices : public Services {
public:
    std::vector<AlertRequest> alerts;
    std::deque<AlertResponse> alertAnswers; // default: the first button
    std::deque<QStringList> openAnswers;    // default: cancelled
    std::deque<QString> saveAnswers;       // an empty answer: cancelled
    std::vector<OpenPanelRequest> openPanels; // every panel shown, in order
    std::vector<SavePanelRequest> savePanels;
    std::vector<QString> openedFiles;
    bool openFileSucceeds = true; // what opening a file in its application reports
    QVariantMap defaults;
    int terminateRequests = 0;

    AlertResponse alert(QWidget*, const AlertRequest& request) override {
        alerts.push_back(request);
        if (alertAnswers.empty())
            return AlertResponse{0, request.textField.value_or(QString())};
        AlertResponse answer = alertAnswers.front();
        alertAnswers.pop_front();
        return answer;
    }
    QStringList openPanel(QWidget*, const OpenPanelRequest& request) override {
        openPanels.push_back(request);
        if (openAnswers.empty())
            return {};
        QStringList answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::optional<QString> savePanel(QWidget*, const SavePanelRequest& request) override {
        savePanels.push_back(request);
        if (saveAnswers.empty())
            return std::nullopt;
        QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    }
    const QMimeData* pasteboard() override { return clipboard_.get(); }
    void writePasteboard(QMimeData* data) override { clipboard_.reset(data); }
    QVariant defaultValue(const QString& key) override { return defaults.value(key); }
    void setDefaultValue(const QString& key, const QVariant& value) override {
        defaults[key] = value;
    }
    bool openFile(const QString& path) override {
        openedFiles.push_back(path);
        return openFileSucceeds;
    }
    void terminate() override { ++terminateRequests; }

private:
    std::unique_ptr<QMimeData> clipboard_ = std::make_unique<QMimeData>();
};

} // namespace pondril::test
