#include "platform/host/ConsoleAPI.h"
#include "platform/host/HalvaneLogicClient.h"
#include "platform/host/HalvaneLogicModule.h"
#include "tests/support/TestFramework.h"

#include <gtest/gtest.h>

TEST(HalvaneLogicModule, ClientIsMadeOnRequestAndAnnouncesTheEndOfItsConnection)
{
    TestFramework framework;
    auto* logic = new HalvaneLogic::HalvaneLogicModule();
    framework->RegisterModule(logic);
    EXPECT_EQ(framework->GetModule<HalvaneLogic::HalvaneLogicModule>(), logic);
    EXPECT_EQ(framework->GetModuleByName("HalvaneLogicModule"), logic);
    EXPECT_EQ(framework->GetModuleByName("halvanelogicmodule"), nullptr);
    EXPECT_EQ(logic->GetClient(), nullptr);

    HalvaneLogic::HalvaneLogicClient* client = logic->CreateClient();
    EXPECT_EQ(logic->CreateClient(), client);
    int disconnects = 0;
    QObject::connect(client, &HalvaneLogic::HalvaneLogicClient::Disconnected, [&] { ++disconnects; });
    client->Disconnect(); // never connected
    EXPECT_EQ(disconnects, 0);
    client->Connect();
    EXPECT_TRUE(client->IsConnected());
    client->Disconnect();
    client->Disconnect();
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(client->IsConnected());
}

TEST(ConsoleAPI, StandardOutputCanBeLeftToTheProgram)
{
    ConsoleAPI console;
    QStringList printed;
    QObject::connect(&console, &ConsoleAPI::Printed, [&](const QString& line) { printed << line; });
    testing::internal::CaptureStdout();
    console.SetStandardOutputEnabled(false);
    console.Print("hidden\n");
    console.SetStandardOutputEnabled(true);
    console.Print("shown\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
    EXPECT_EQ(printed, QStringList({"hidden\n", "shown\n"}));
}
