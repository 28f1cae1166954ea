/*
 * Makes a NetworkDownloader with new and returns it as an IHttpDownloader.
 */
#include "platform/asset/IHttpDownloader.h"
#include "platform/network/NetworkDownloader.h"

IHttpDownloader* HalvaneNetworkCreateDownloader()
{
    return new NetworkDownloader();
}
