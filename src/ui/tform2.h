#pragma once
// The texture window: edits the entry of SideTextures at CurrentSide.

#include <QDialog>

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
};

// Created hidden at start-up, after the main window; serves every panel for the whole run.
extern TForm2* Form2;
